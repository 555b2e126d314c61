/*
 * Checks a story in two stages: each document on its own, spread over threads, then passes over
 * the whole set, called once the workers are done. Findings are kept in one list per document,
 * which the later passes receive along with the per-document results, and are sorted and joined at
 * the end.
 */
#include "check/check.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>
#include <utility>

#include "check/document_check.h"
#include "check/slips.h"
#include "check/story.h"

namespace check {

std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
  }
  return "error";
}

namespace {

// Each worker takes the next unchecked document; every result lands in the
// document's own slot, so the outcome does not depend on the thread count.
std::vector<DocumentResult> checkAll(std::span<const Document> documents,
                                     const CheckOptions& options) {
  std::vector<DocumentResult> results(documents.size());
  unsigned threads = options.Threads != 0 ? options.Threads : std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 and there may be no documents; the outer max still gives one
  // thread. With 8 threads and 3 documents, 3 are used.
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(documents.size())));
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < documents.size(); i = next++) {
      results[i] = CheckDocument(documents[i], options.Assets);
    }
  };
  if (threads <= 1) {
    work();
    return results;
  }
  {
    std::vector<std::jthread> workers;
    workers.reserve(threads - 1);
    // The calling thread works too, so one thread fewer is started.
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
  }  // every worker has joined here
  return results;
}

}  // namespace

std::vector<Diagnostic> CheckStory(std::span<const Document> documents,
                                   const CheckOptions& options) {
  std::vector<DocumentResult> results = checkAll(documents, options);
  std::vector<std::vector<Diagnostic>> found(documents.size());
  // The diagnostics are moved out here, so a later pass has to add its own to found; those left in
  // results would not reach the output.
  for (std::size_t i = 0; i < documents.size(); ++i) {
    found[i] = std::move(results[i].Diagnostics);
  }
  FindSlips(documents, results, found);
  CheckEpisodes(documents, results, found);

  std::vector<Diagnostic> all;
  for (std::vector<Diagnostic>& list : found) {
    // Sorting stays within one document, so the output keeps the order of the documents. It is
    // stable, so findings at the same line and column stay in the order they were added.
    std::stable_sort(list.begin(), list.end(), [](const Diagnostic& a, const Diagnostic& b) {
      return a.At.Line != b.At.Line ? a.At.Line < b.At.Line : a.At.Col < b.At.Col;
    });
    std::move(list.begin(), list.end(), std::back_inserter(all));
  }
  return all;
}

bool Fails(std::span<const Diagnostic> diagnostics, Strictness strictness) {
  // An empty list never fails, whatever the strictness.
  return std::any_of(diagnostics.begin(), diagnostics.end(), [&](const Diagnostic& diagnostic) {
    return diagnostic.Severity == Severity::kError || strictness == Strictness::kWarningsFail;
  });
}

}  // namespace check
