// Which names are a run's own temporaries, and so may be tidied away once their run is dead:
// a sysop's file that only looks like one is never among them.
#include "util/temporary_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tally::util {
namespace {

TEST(TemporaryNameTest, ItsOwnNamesAndNoNameThatIsAlmostOne) {
  EXPECT_EQ(TemporaryNameFor("LASTTEN.CLR", 0x0123456789ABCDEFULL),
            "LASTTEN.CLR.0123456789ABCDEF.TMP");
  EXPECT_EQ(TemporaryNameFor("T", 0), "T.0000000000000000.TMP");
  struct Case {
    const char* entry;
    bool exact;    // taken on a drive that tells letter case apart
    bool anyCase;  // and on one that does not
  };
  const Case cases[] = {
      {"LASTTEN.CLR.0123456789ABCDEF.TMP", true, true},
      {"LASTTEN.CLR.FFFFFFFFFFFFFFFF.TMP", true, true},
      {"lastten.clr.0123456789ABCDEF.TMP", false, true},
      {"LASTTEN.CLR.0123456789ABCDEF.tmp", false, true},
      {"LASTTEN.CLR_0123456789ABCDEF.TMP", false, false},   // no dot before the number
      {"LASTTEN.CLR0123456789ABCDEF0.TMP", false, false},   // nor in its place
      {"LASTTEN.CLR.0123456789ABCDE.TMP", false, false},    // fifteen digits
      {"LASTTEN.CLR.0123456789ABCDEF0.TMP", false, false},  // seventeen
      {"LASTTEN.CLR.0123456789abcdef.TMP", false, false},   // digits the run never writes
      {"LASTTEN.CLR.0123456789ABCDEG.TMP", false, false},
      {"LASTTEN.CLR.0123456789ABCDEF_TMP", false, false},
      {"LASTTEN.CLR.0123456789ABCDEF.TXT", false, false},
      {"LASTTEN.CLR.0123456789ABCDEF.TMP.BAK", false, false},
      {"XLASTTEN.CLR.0123456789ABCDEF.TMP", false, false},
      {"LASTTEN.BBS.0123456789ABCDEF.TMP", false, false},  // another target's
      {"LASTTEN.CLR.TMP", false, false},
      {"LASTTEN.CLR", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(IsTemporaryNameFor(c.entry, "LASTTEN.CLR", false), c.exact);
    EXPECT_EQ(IsTemporaryNameFor(c.entry, "LASTTEN.CLR", true), c.anyCase);
  }
}

}  // namespace
}  // namespace tally::util
