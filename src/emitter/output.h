// The text buffer the emitter writes EpisodeJSON into.
//
// Produces exactly the layout of json::Writer (two-space indentation, one
// member or element per line, "[]" and "{}" when empty) and uses
// json::AppendQuoted for every string that needs escaping, but is tuned for
// the emitter's one hot path: keys are fixed ASCII names written without
// escaping, strings without special characters are copied in one piece, and
// indentation is appended in one call. Tests check that its output reads
// back and rewrites through json::Writer unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace emitter {

class Output {
 public:
  void BeginObject() { open('{'); }
  void EndObject() { close('}'); }
  void BeginArray() { open('['); }
  void EndArray() { close(']'); }

  // key must be plain ASCII that needs no escaping (every EpisodeJSON key is).
  void Key(std::string_view key);
  void String(std::string_view value);
  void Int(std::int64_t value);
  void Null();

  // Room for this many bytes; untouched capacity costs address space only.
  void Reserve(std::size_t bytes);

  std::string Take() { return std::move(out_); }

 private:
  void beforeValue();
  void newLine();
  void open(char bracket);
  void close(char bracket);

  // A line feed followed by the indentation of the first 32 levels.
  static constexpr std::string_view kIndentRun =
      "\n                                                                ";

  std::string out_;
  // Per open container: true until its first member or element.
  std::vector<bool> empty_;
  bool after_key_ = false;
};

}  // namespace emitter
