#include <gtest/gtest.h>

#include "platform/paths/ProgramFolder.h"

// Where the console keeps its files, for each way it may be started.
TEST(ProgramFolderTest, Choice) {
  struct Case {
    const char* what;
    TProgramFolderInputs in;
    const char* expected;
  };
  const Case cases[] = {
      {"SIRTAN_HOME wins", {"/srv/pult", "/home/u/build/bin", true, "/x", "/home/u"}, "/srv/pult"},
      {"writable build tree", {"", "/home/u/build/bin", true, "/x", "/home/u"}, "/home/u/build/bin"},
      {"portable copy under /opt", {"", "/opt/sirtan", true, "", "/root"}, "/opt/sirtan"},
      {"installed, root can write /usr/bin", {"", "/usr/bin", true, "", "/root"}, "/root/.local/share/sirtan"},
      {"installed, XDG_DATA_HOME", {"", "/usr/bin", false, "/home/u/data", "/home/u"}, "/home/u/data/sirtan"},
      {"read-only copy", {"", "/media/cd/sirtan", false, "", "/home/u"}, "/home/u/.local/share/sirtan"},
      {"/usrx is not /usr", {"", "/usrx/bin", true, "", "/home/u"}, "/usrx/bin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseProgramFolder(c.in).toStdString(), std::string(c.expected)) << c.what;
  }
}
