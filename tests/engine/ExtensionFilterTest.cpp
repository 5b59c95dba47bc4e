// Parsing extension texts and matching paths against the table.
#include "engine/FindFilesC.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

// Parses into a fresh table and returns what was stored, in order. ExtLast is the index of the
// last used entry, not a count, so -1 stands for an empty table and the loop runs up to and
// including it.
std::vector<std::u16string> Parse(std::u16string_view text) {
    RunState run;
    run.ExtLast = -1;
    ParseExtensions(run, text);
    std::vector<std::u16string> entries;
    for (int j = 0; j <= run.ExtLast; ++j) {
        // Length repeats the size of Ext in 16 bits, so the two have to agree for whatever was
        // stored. A size of 40,000 would turn into -25,536 here, which is why such an entry has to
        // arrive empty.
        EXPECT_EQ(run.ExtTable[j].Length, static_cast<int16_t>(run.ExtTable[j].Ext.size()));
        entries.push_back(run.ExtTable[j].Ext);
    }
    return entries;
}

TEST(ParseExtensions, SplitsAsTheDialogDescribes) {
    using V = std::vector<std::u16string>;
    struct Case {
        const char* name;
        std::u16string text;
        V entries;
    };
    // The text after the last separator has a rule of its own: nothing or a single character there
    // adds no entry, while the same single character in front of a separator does. Empty text
    // still gives one entry, an empty one. An entry too long for its length field keeps its place,
    // so those after it do not move up.
    const Case cases[] = {
        {"one entry", u".mp3", {u".mp3"}},
        {"two entries", u".mp3;.wma", {u".mp3", u".wma"}},
        {"trailing separator", u".mp3;", {u".mp3"}},
        {"single character after the last separator is dropped", u".mp3;a", {u".mp3"}},
        {"single character before a separator is kept", u"a;.mp3", {u"a", u".mp3"}},
        {"blank after the separator is kept", u".mp3; .wma", {u".mp3", u" .wma"}},
        {"two separators in a row", u".mp3;;.wma", {u".mp3", u"", u".wma"}},
        {"leading separator", u";.mp3", {u"", u".mp3"}},
        {"empty text", u"", {u""}},
        {"full-width semicolon separates nothing", u".mp3\uFF1B.wma", {u".mp3\uFF1B.wma"}},
        {"twelve entries keep ten",
         u"a1;a2;a3;a4;a5;a6;a7;a8;a9;b0;b1;b2",
         {u"a1", u"a2", u"a3", u"a4", u"a5", u"a6", u"a7", u"a8", u"a9", u"b0"}},
        {"exactly ten entries",
         u"a1;a2;a3;a4;a5;a6;a7;a8;a9;b0",
         {u"a1", u"a2", u"a3", u"a4", u"a5", u"a6", u"a7", u"a8", u"a9", u"b0"}},
        {"entry longer than a 16-bit length is stored empty",
         std::u16string(40000, u'x') + u";.mp3",
         {u"", u".mp3"}},
        {"entry of 32,767 characters is kept",
         std::u16string(32767, u'x') + u";.mp3",
         {std::u16string(32767, u'x'), u".mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.text), c.entries);
    }
}

// A parse continues after ExtLast instead of starting over, so a caller that wants a fresh table
// must set -1 first. Here the two calls fill indexes 0 and 1.
TEST(ParseExtensions, AppendsAfterExtLastAndNeverOverrunsTheTable) {
    RunState run;
    run.ExtLast = -1;
    ParseExtensions(run, u".mp3");
    ParseExtensions(run, u".wma");
    EXPECT_EQ(run.ExtLast, 1);
    EXPECT_EQ(run.ExtTable[1].Ext, u".wma");
    // Offers fifty more entries to a table that already holds two, so the limit has to hold across
    // calls and not just within one text.
    for (int i = 0; i < 5; ++i)
        ParseExtensions(run, u"a1;a2;a3;a4;a5;a6;a7;a8;a9;b0");
    // The bound is an index. Ten entries parsed into an empty table end at index 9, so this allows
    // one slot more.
    EXPECT_LE(run.ExtLast, 10);
}

TEST(MatchesExtension, ComparesTheEndOfTheFullPathExactly) {
    struct Case {
        const char* name;
        std::u16string filter;
        std::u16string path;
        bool match;
    };
    // An entry is compared with the tail of the whole path and knows nothing of dots or folders.
    // So c\a.mp3 matches E:\Music\a.mp3, because Music ends in c, and mp3 matches a file named
    // amp3.
    const Case cases[] = {
        {"same extension", u".mp3", u"E:\\Music\\a.mp3", true},
        {"case differs", u".mp3", u"E:\\Music\\A.MP3", false},
        {"longer extension", u".mp3", u"E:\\Music\\a.mp3x", false},
        {"second entry", u".mp3;.wma", u"E:\\a.wma", true},
        {"no dot needed", u"mp3", u"E:\\amp3", true},
        {"entry reaches into the folder", u"c\\a.mp3", u"E:\\Music\\a.mp3", true},
        {"entry longer than the path", u"XE:\\a.mp3", u"E:\\a.mp3", false},
        {"empty entry matches nothing", u"", u"E:\\Music\\a.mp3", false},
        {"empty entries are skipped, others still match", u";;.mp3", u"E:\\a.mp3", true},
        {"leading separator matches nothing else", u";.wma", u"E:\\a.mp3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunState run;
        run.ExtLast = -1;
        ParseExtensions(run, c.filter);
        EXPECT_EQ(MatchesExtension(run, c.path), c.match);
        // The split form used by the scans agrees wherever the path is cut.
        for (size_t cut = 0; cut <= c.path.size(); ++cut)
            EXPECT_EQ(MatchesExtension(run, std::u16string_view(c.path).substr(0, cut),
                                       std::u16string_view(c.path).substr(cut)),
                      c.match);
    }
}

// The profile's option: the entries match as FAT, exFAT and NTFS compare names, in the file's
// name and in the folder the entry reaches into alike.
TEST(MatchesExtension, WithTheOptionIgnoresCaseAsTheDevicesFileSystemsDo) {
    // One row serves both settings: exact is the result with the option off, anyCase the result
    // with it on.
    struct Case {
        const char* name;
        std::u16string filter;
        std::u16string path;
        bool exact;
        bool anyCase;
    };
    // Rows that expect false twice show that ignoring case loosens nothing else: a longer or
    // different extension and an empty entry miss under both settings.
    const Case cases[] = {
        {"upper-case file", u".mp3", u"E:\\Music\\A.MP3", false, true},
        {"upper-case entry", u".MP3", u"E:\\Music\\a.mp3", false, true},
        {"mixed", u".Mp3", u"E:\\a.mP3", false, true},
        {"same case still matches", u".mp3", u"E:\\a.mp3", true, true},
        {"longer extension still misses", u".mp3", u"E:\\A.MP3X", false, false},
        {"another extension still misses", u".mp3;.wma", u"E:\\A.OGG", false, false},
        {"second entry", u".mp3;.wma", u"E:\\A.WMA", false, true},
        {"Latin-1 letters", u".opé", u"E:\\A.OPÉ", false, true},
        {"full-width letters", u".ｍｐ３", u"E:\\ａ.ＭＰ３", false, true},
        {"into the folder", u"c\\a.mp3", u"E:\\MUSIC\\A.MP3", false, true},
        {"digits are no letters", u".mp3", u"E:\\a.mp#", false, false},
        {"empty entry matches nothing", u"", u"E:\\a.mp3", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool anyCase : {false, true}) {
            RunState run;
            run.ExtLast = -1;
            // Set before the parse, so the test holds whether case is dealt with while parsing or
            // while matching.
            run.ExtAnyCase = anyCase;
            ParseExtensions(run, c.filter);
            const bool expected = anyCase ? c.anyCase : c.exact;
            EXPECT_EQ(MatchesExtension(run, c.path), expected) << "any case " << anyCase;
            // The cut runs from 0 to the full size, so either half may be empty and an entry may
            // lie across the cut, as when .mp3 is split into .m and p3.
            for (size_t cut = 0; cut <= c.path.size(); ++cut)
                EXPECT_EQ(MatchesExtension(run, std::u16string_view(c.path).substr(0, cut),
                                           std::u16string_view(c.path).substr(cut)),
                          expected)
                    << "any case " << anyCase << ", cut at " << cut;
        }
    }
}

} // namespace
} // namespace tl
