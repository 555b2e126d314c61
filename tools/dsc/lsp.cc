// dsc lsp [--stdio]: the language server on standard input and output.
#include <iostream>
#include <string>

#include "commands.h"
#include "lsp/server.h"
#include "support/quote.h"

namespace dsc {

int RunLsp(Arguments arguments, Streams streams) {
  for (const std::string& argument : arguments) {
    // Editor clients pass "--stdio" to name the transport; it is the only one.
    if (argument == "--stdio") continue;
    streams.err << "error: lsp takes no argument " << support::Quote(argument) << '\n';
    return 1;
  }
  // The protocol's bytes are read in bulk; the C streams are not used here.
  std::ios::sync_with_stdio(false);
  return lsp::Serve(std::cin, streams.out);
}

}  // namespace dsc
