// dsc version: the build's version (the same text `talewick-eval version`
// prints, so a first-line comparison tells whether two programs belong
// together) and, on a second line, the commit it was built from.
#include "version/version.h"

#include <ostream>

#include "commands.h"

namespace dsc {

// Like the other commands, it ignores arguments it has no use for.
int RunVersion(Arguments /*arguments*/, Streams streams) {
  streams.out << version::Text() << '\n' << "commit " << version::Commit() << '\n';
  return 0;
}

}  // namespace dsc
