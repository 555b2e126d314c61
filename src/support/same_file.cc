/*
 * Compares what stat reports for both paths; if either call fails the answer is false, even for
 * one path given twice.
 */
#include "support/same_file.h"

#include <sys/stat.h>

namespace support {

bool NamesSameFile(const std::string& first, const std::string& second) {
  struct stat first_info {};
  struct stat second_info {};
  if (::stat(first.c_str(), &first_info) != 0 || ::stat(second.c_str(), &second_info) != 0) {
    return false;
  }
  return first_info.st_dev == second_info.st_dev && first_info.st_ino == second_info.st_ino;
}

}  // namespace support
