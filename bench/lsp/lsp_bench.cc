// `dsc lsp` latency: from a full-text change of a 1 MB document to its
// published diagnostics. The server publishes before it reads the next
// message, so the time to handle the change message is that latency. The
// target is under 100 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "json/writer.h"
#include "lsp/server.h"
#include "parser/sample_source.h"

namespace {

constexpr std::size_t kDocumentBytes = std::size_t{1} << 20;
constexpr std::string_view kUri = "file:///story/long.ds";

std::string message(std::string_view method, std::string_view text, int version) {
  json::Writer out;
  out.BeginObject();
  out.StringMember("jsonrpc", "2.0");
  out.StringMember("method", method);
  out.Key("params");
  out.BeginObject();
  out.Key("textDocument");
  out.BeginObject();
  out.StringMember("uri", kUri);
  out.IntMember("version", version);
  if (method == "textDocument/didOpen") out.StringMember("text", text);
  out.EndObject();
  if (method == "textDocument/didChange") {
    out.Key("contentChanges");
    out.BeginArray();
    out.BeginObject();
    out.StringMember("text", text);
    out.EndObject();
    out.EndArray();
  }
  out.EndObject();
  out.EndObject();
  return out.Take();
}

void BM_ChangeToPublishedDiagnostics(benchmark::State& state) {
  const std::string text = parser::GenerateSampleSource(kDocumentBytes);
  // Two versions that differ by one mistake, so that every change moves a
  // finding and the diagnostics are published anew.
  std::string broken = text;
  broken.replace(broken.find("@next "), 6, "@nxet ");
  const std::string changes[] = {message("textDocument/didChange", broken, 2),
                                 message("textDocument/didChange", text, 3)};
  std::size_t published = 0;
  std::size_t bytes = 0;
  lsp::Server server([&](std::string_view body) {
    ++published;
    bytes += body.size();
  });
  server.Handle(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  server.Handle(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  server.Handle(message("textDocument/didOpen", text, 1));
  std::size_t next = 0;
  for (auto _ : state) {
    server.Handle(changes[next]);
    next ^= 1;
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["document_bytes"] = static_cast<double>(text.size());
  state.counters["published"] = static_cast<double>(published);
}
BENCHMARK(BM_ChangeToPublishedDiagnostics)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
