/*
 * Checks the errors built from an errno value, an operation and a path: the code, the path and the
 * sentence that names the file. A table covers the wordings, and a second test covers the two
 * ready-made errors for an invalid name and a cancel.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/files/files.h"
#include "platform/files/files_detail.h"

namespace tessel::files {
namespace {

using detail::Operation;

TEST(FilesErrors, DescribeTheFailureNamingTheFile) {
  struct Case {
    int code;
    Operation operation;
    std::string path, expected;
  };
  // The name shown is the last part of the path: "/a/b/" gives "b" despite the slash, and "/"
  // stays as it is. ENOSPC and EDQUOT share a sentence, as do EACCES and EPERM. EBUSY has none of
  // its own and ends with the system's text, so that row depends on the C library and its locale.
  const std::vector<Case> cases = {
      {ENOSPC, Operation::kCopy, "/a/report.pdf",
       "“report.pdf” couldn’t be copied because there isn’t enough space."},
      {EDQUOT, Operation::kCopy, "/a/report.pdf",
       "“report.pdf” couldn’t be copied because there isn’t enough space."},
      {EACCES, Operation::kMove, "/a/b/",
       "“b” couldn’t be moved because you don’t have permission to access it."},
      {EPERM, Operation::kRemove, "x",
       "“x” couldn’t be removed because you don’t have permission to access it."},
      {ENOENT, Operation::kOpen, "/Items", "“Items” couldn’t be opened because it doesn’t exist."},
      {EEXIST, Operation::kMove, "/d/a b",
       "“a b” couldn’t be moved because an item with the same name already exists."},
      {ELOOP, Operation::kCopy, "/l",
       "“l” couldn’t be copied because its path has too many symbolic links."},
      {ENAMETOOLONG, Operation::kCreate, "/n",
       "“n” couldn’t be created because its name or path is too long."},
      {EIO, Operation::kCopy, "/",
       "“/” couldn’t be copied because the disk couldn’t be read or written."},
      {EBUSY, Operation::kRemove, "/m", "“m” couldn’t be removed: Device or resource busy."},
  };
  for (const Case& c : cases) {
    const PlatformError error = detail::posixError(c.code, c.operation, c.path);
    EXPECT_EQ(error.code, std::error_code(c.code, std::generic_category()));
    EXPECT_EQ(error.path, c.path);
    EXPECT_EQ(error.description, c.expected);
  }
  // The optional fourth argument replaces the name in the sentence: the path ends in "1700-UUID",
  // but the message speaks of "photo.jpg".
  EXPECT_EQ(detail::posixError(ENOENT, Operation::kRemove, "/s/1700-UUID", "photo.jpg").description,
            "“photo.jpg” couldn’t be removed because it doesn’t exist.");
}

TEST(FilesErrors, AnInvalidNameAndACancelAreTheirErrnos) {
  // The path is kept as given, with its trailing slash, while the sentence shows just "Tessel".
  EXPECT_EQ(
      invalidFileNameError("/home/u/.local/share/Tessel/"),
      (PlatformError{std::make_error_code(std::errc::invalid_argument),
                     "/home/u/.local/share/Tessel/", "The file name “Tessel” is invalid here."}));
  EXPECT_EQ(userCancelledError(),
            (PlatformError{std::make_error_code(std::errc::operation_canceled), "",
                           "The operation was cancelled."}));
}

}  // namespace
}  // namespace tessel::files
