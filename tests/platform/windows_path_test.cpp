// The "\\?\" form of the paths the Win32 file system is given: only paths
// that normalisation would leave as they stand get it, since the file system
// takes a "\\?\" path literally.
#include <gtest/gtest.h>

#include <string>

#include "store/windows_path.h"

namespace boxferry {
namespace {

TEST(ExtendedLengthPath, PrefixesOnlyWellFormedAbsolutePaths) {
  const struct {
    std::u16string path;
    std::u16string extended;
  } cases[] = {
      {u"C:\\infoCarry\\Becky1\\memo.txt", u"\\\\?\\C:\\infoCarry\\Becky1\\memo.txt"},
      {u"d:\\Becky1\\", u"\\\\?\\d:\\Becky1\\"},
      {u"C:\\", u"\\\\?\\C:\\"},
      {u"\\\\server\\share\\Becky1\\", u"\\\\?\\UNC\\server\\share\\Becky1\\"},
      {u"\\\\server\\share", u"\\\\?\\UNC\\server\\share"},
      // Relative, or lacking a share: as they stand.
      {u"User0\\InBox.mbx", u"User0\\InBox.mbx"},
      {u"\\Becky1\\", u"\\Becky1\\"},
      {u"C:Becky1\\", u"C:Becky1\\"},
      {u"\\\\server", u"\\\\server"},
      {u"\\\\server\\", u"\\\\server\\"},
      {u"\\\\server\\\\share", u"\\\\server\\\\share"},
      // Forms already.
      {u"\\\\?\\C:\\x.txt", u"\\\\?\\C:\\x.txt"},
      {u"\\\\.\\C:\\x.txt", u"\\\\.\\C:\\x.txt"},
      // Normalisation would change these, so they keep the normal form.
      {u"C:\\a\\..\\b.txt", u"C:\\a\\..\\b.txt"},
      {u"C:\\a\\.\\b.txt", u"C:\\a\\.\\b.txt"},
      {u"C:\\a\\\\b.txt", u"C:\\a\\\\b.txt"},
      {u"C:\\a/b.txt", u"C:\\a/b.txt"},
      {u"C:\\folder.\\b.txt", u"C:\\folder.\\b.txt"},
      {u"C:\\folder \\b.txt", u"C:\\folder \\b.txt"},
      {u"C:\\a\\memo.txt ", u"C:\\a\\memo.txt "},
      {u"\\\\server\\share\\..\\x", u"\\\\server\\share\\..\\x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtendedLengthPath(c.path), c.extended) << std::string(c.path.begin(), c.path.end());
  }
}

}  // namespace
}  // namespace boxferry
