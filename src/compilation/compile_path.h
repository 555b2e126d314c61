// Compiling a source file, or every source file under a directory, into
// EpisodeJSON: reading, the walk and its order, and joining the documents.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compilation/compile_source.h"
#include "compilation/source_walk.h"
#include "emitter/asset_resolver.h"
#include "json/writer.h"
#include "support/result.h"

namespace compilation {

// A finding about one file that the compile goes on past or stops after.
struct Diagnostic {
  enum class Kind { kError, kWarning };
  Kind Severity = Kind::kError;
  std::string Path;     // the source file, as reached from the compiled path
  std::string Message;  // a validation error's "[CODE] message", or a warning
};

struct PathOutcome {
  // In the order met. A failed compile keeps those found up to the failure.
  std::vector<Diagnostic> Diagnostics;
  // The document of a file; for a directory, the array of its documents
  // ("null" when it holds no source). Errors carry the path they concern.
  support::Result<std::string> Json;
};

// When the documents of a directory reach the output.
enum class Delivery {
  // Each document once it and every one before it have compiled, so that
  // none is held longer than it takes to write it: for an output that is
  // thrown away when the compile fails (a temporary file).
  kAsReady,
  // Only once every file has compiled: nothing is written when one fails.
  kWhenComplete,
};

// A compile whose text went to a sink.
struct StreamOutcome {
  // In the order met. A failed compile keeps those found up to the failure.
  std::vector<Diagnostic> Diagnostics;
  // Errors carry the path they concern. Once the sink has failed the
  // compile stops; it may still succeed here, the sink's own error telling.
  support::Status Compiled;
};

// CompilePath with the text handed to out as it is produced rather than
// returned. A single file always goes out as it is emitted: everything
// that stops its compile is known before its first byte, unless out can
// start again (see CompileSource). A directory's
// documents go out as delivery says. A single file's tree is released as
// release says; a directory's trees are always freed, file by file, and
// the memory that held its documents is left to the end of the process
// with kKeptToExit (unmapping it costs a one-shot command more than its
// exit does), otherwise freed before the call returns. A
// large single file is compiled on up to the given number of threads (0:
// one per core), with the same result on any number.
StreamOutcome CompilePathTo(const std::string& path, const emitter::AssetResolver& resolver,
                            unsigned threads, json::Sink& out, Delivery delivery,
                            TreeRelease release = TreeRelease::kFreed);

// One source file.
PathOutcome CompileFile(const std::string& path, const emitter::AssetResolver& resolver);

// Every source file under the directory, depth first in byte order of the
// entry names; a subdirectory is visited where its name sorts. Symbolic
// links are never followed into directories, so the walk cannot loop; a
// link whose name marks a source is compiled through. The first failing
// file ends the compile.
//
// Files are compiled on the given number of threads (0: one per core); the
// outcome, findings and their order are the same whatever the number.
PathOutcome CompileDirectory(const std::string& directory, const emitter::AssetResolver& resolver,
                             unsigned threads = 0);

// CompileDirectory for a directory (symbolic links followed), otherwise
// CompileFile.
PathOutcome CompilePath(const std::string& path, const emitter::AssetResolver& resolver,
                        unsigned threads = 0);

}  // namespace compilation
