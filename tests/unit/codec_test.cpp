/*
 * Pins down the codec helpers: XML, JSON, Base64, MD5, zip extraction, key generation and random
 * numbers. Most groups feed in fixed inputs, including malformed ones, and expect an empty or
 * failed result instead of a crash or an exception. The zip tests build an archive with libzip,
 * sometimes damage its bytes, then extract it below a temporary folder and look at what reached
 * the disk. The key tests also work in temporary folders, since a key depends on a secret file
 * kept between runs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "ZipBuilder.h"
#include "platform/codec/Base64.h"
#include "platform/codec/Json.h"
#include "platform/codec/KeyGenerator.h"
#include "platform/codec/Md5.h"
#include "platform/codec/Random.h"
#include "platform/codec/Xml.h"
#include "platform/codec/Zip.h"
#include "platform/fs/FileSystem.h"

namespace krw {
namespace {

// Puts all the openings before all the closings: "[" and "]" at depth 3 give "[[[]]]". Used to
// step just over a parser's depth limit, or very far over it.
std::string nested(const std::string& open, const std::string& close, int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

// ---- XML -------------------------------------------------------------------------------------

TEST(Xml, AcceptsOnlyWellFormedDocumentsWithOneRootElement) {
  // The last three cases mark the depth limit: exactly kXmlMaxDepth passes, one level more fails,
  // and 200000 levels must be refused without exhausting the stack.
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"just text", false},
      {"<a>", false},
      {"<a><b></a>", false},
      {"<a/><b/>", false},
      {"text<a/>", false},
      {"<a/>text", false},
      {"<a/>", true},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a><b>x</b></a>", true},
      {"\xEF\xBB\xBF<a/>", true},
      {"  <!-- note --> <a/> <?pi x?>\n", true},
      {nested("<a>", "</a>", kXmlMaxDepth), true},
      {nested("<a>", "</a>", kXmlMaxDepth + 1), false},
      {nested("<a>", "</a>", 200000), false},
  };
  for (const auto& [text, valid] : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    pugi::xml_document doc;
    const XmlParse result = parseXml(doc, text);
    EXPECT_EQ(result.ok, valid);
    // An error text goes with each refusal and with no success, so either field can be tested.
    EXPECT_EQ(result.error.empty(), valid);
    EXPECT_EQ(isXmlDocument(text), valid);
    if (!valid) {
      // A refused text leaves the document empty, so a caller cannot go on with half a tree.
      EXPECT_FALSE(doc.first_child());
    }
  }
}

TEST(Xml, FileFormHasDeclarationIndentationAndNoFinalLineBreak) {
  pugi::xml_document doc;
  ASSERT_TRUE(parseXml(doc,
                       "<?xml version=\"1.0\"?><config><codigo>ab&amp;c</codigo><empty/>"
                       "<list n=\"1\"><item>x</item></list></config>"));
  // Two blanks for each level, a blank before the slash of an empty element, and the ampersand
  // escaped again on the way out.
  const std::string body =
      "<config>\n"
      "  <codigo>ab&amp;c</codigo>\n"
      "  <empty />\n"
      "  <list n=\"1\">\n"
      "    <item>x</item>\n"
      "  </list>\n"
      "</config>";
  EXPECT_EQ(printXml(doc), body);
  // The source's own declaration is not printed next to the file form's.
  EXPECT_EQ(printXmlFile(doc), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + body);
  // A subtree is indented from its own level, not from where it sat in the document.
  EXPECT_EQ(printXml(doc.child("config").child("list")), "<list n=\"1\">\n  <item>x</item>\n</list>");
}

TEST(Xml, LineEndingReplacesEveryLineBreakIncludingThoseInText) {
  pugi::xml_document doc;
  // The value holds a bare line feed, which must come out as CR LF just like the breaks that the
  // indentation adds.
  doc.append_child("entretenimentos").append_child("version").text().set("a\nb");
  EXPECT_EQ(printXmlFile(doc, "\r\n"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<entretenimentos>\r\n  <version>a\r\nb</version>\r\n"
            "</entretenimentos>");
}

TEST(Xml, ChildTextIsEmptyWhenAbsent) {
  pugi::xml_document doc;
  // An empty element, a missing one and a null parent all read as "", so the result does not tell
  // them apart. CDATA content comes back as plain text.
  ASSERT_TRUE(parseXml(doc, "<c><version>3</version><empty/><cdata><![CDATA[<x>]]></cdata></c>"));
  const pugi::xml_node root = doc.child("c");
  EXPECT_EQ(childText(root, "version"), "3");
  EXPECT_EQ(childText(root, "empty"), "");
  EXPECT_EQ(childText(root, "missing"), "");
  EXPECT_EQ(childText(root, "cdata"), "<x>");
  EXPECT_EQ(childText(pugi::xml_node(), "version"), "");
}

// ---- JSON ------------------------------------------------------------------------------------

TEST(Json, ParseGivesNothingForBadInputInsteadOfThrowing) {
  EXPECT_EQ(parseJson(R"({"MSG":"#startingplay","TL":"0"})").value()["MSG"], "#startingplay");
  // Besides broken syntax, the list has a string with a byte that is not UTF-8 and two texts that
  // are nested too deeply. kJsonMaxDepth + 2 levels are refused and kJsonMaxDepth accepted below;
  // the level between them is not pinned down.
  const std::string bad[] = {
      "", "{", "{\"a\":}", "[1,2", "\"\xFF\"", nested("[", "]", kJsonMaxDepth + 2), nested("[", "]", 200000)};
  for (const std::string& text : bad) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_FALSE(parseJson(text).has_value());
  }
  EXPECT_TRUE(parseJson(nested("[", "]", kJsonMaxDepth)).has_value());
}

TEST(Json, TextIsCompactAndSurvivesInvalidUtf8) {
  Json record = {{"MSG", "#restartingplay"}, {"TL", "0"}};
  EXPECT_EQ(toJsonText(record), R"({"MSG":"#restartingplay","TL":"0"})");
  // The lone 0xFF is replaced by U+FFFD (EF BF BD in UTF-8), so one bad byte does not cost the
  // whole record.
  record["MSG"] = std::string("bad \xFF byte");
  EXPECT_EQ(toJsonText(record), "{\"MSG\":\"bad \xEF\xBF\xBD byte\",\"TL\":\"0\"}");
}

// ---- Base64 ----------------------------------------------------------------------------------

TEST(Base64, Rfc4648Vectors) {
  // The inputs go through each padding length, and the last one has a zero byte and produces both
  // "/" and "+". All are too short for a line break, so the default width and width 0 must agree.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(base64Encode(bytes), text);
    EXPECT_EQ(base64Encode(bytes, 0), text);
    EXPECT_EQ(base64Decode(text), bytes);
  }
}

TEST(Base64, LineBreakAfterEvery76CharactersAlsoAtTheEnd) {
  // Three bytes give four characters, so 57 bytes fill one line of 76. 58 bytes give 80
  // characters, a full line and one of 4, and 200 bytes give 268, which is 3 * 76 + 40. The final
  // break comes only when the last line is full.
  struct Case {
    size_t inputBytes;
    std::vector<size_t> lineLengths;
    bool finalBreak;
  };
  const Case cases[] = {
      {54, {72}, false}, {56, {76}, true},  // 76 characters ending in padding still make a full line
      {57, {76}, true},  {58, {76, 4}, false}, {114, {76, 76}, true}, {200, {76, 76, 76, 40}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputBytes);
    std::string input;
    for (size_t i = 0; i < c.inputBytes; ++i) input += static_cast<char>('a' + i % 26);
    const std::string encoded = base64Encode(input);
    std::string expected;
    // Width 0 turns wrapping off; the expected text is this one line cut at the lengths in the
    // table.
    const std::string plain = base64Encode(input, 0);
    size_t at = 0;
    for (size_t i = 0; i < c.lineLengths.size(); ++i) {
      expected += plain.substr(at, c.lineLengths[i]);
      at += c.lineLengths[i];
      if (i + 1 < c.lineLengths.size() || c.finalBreak) expected += "\n";
    }
    // The line lengths must use up the whole text, otherwise the table itself would be wrong.
    EXPECT_EQ(at, plain.size());
    EXPECT_EQ(encoded, expected);
    EXPECT_EQ(base64Decode(encoded), input);
  }
}

TEST(Base64, DecodeToleratesBlanksAndRefusesGarbage) {
  std::string bytes;
  // As 7 is odd, the first 256 steps already reach each byte value once, and 300 bytes encode to
  // several lines.
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7);
  std::string crlf;
  for (char c : base64Encode(bytes)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(base64Decode(crlf), bytes);
  EXPECT_EQ(base64Decode(" Zm9v\tYmE=\n"), "fooba");
  EXPECT_EQ(base64Decode("Zm9vYmE"), "fooba");  // padding left out
  // Refused are a foreign character, a leftover single character (6 bits are not a byte), too few
  // or too many padding signs, padding at the front, and data after padding.
  for (const char* bad : {"Zm9v!", "Z", "Zm9vY", "Zg=", "Zg===", "=Zg=", "Zg==Zg==", "Zm9v=", "Zg=a"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(base64Decode(bad).has_value());
  }
}

TEST(Base64, OneBytePerCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"caf\xC3\xA9", "caf\xE9"},        // é is 0xE9 in ISO 8859-1
      {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},  // both ends of the upper half
      {"\xE2\x82\xAC", "\xAC"},          // € has no ISO 8859-1 code: its low 8 bits
      {"a\xFF"
       "b",
       "a\xFF"
       "b"},                             // not UTF-8: kept byte for byte
      {"\xC3", "\xC3"},                  // truncated sequence
      {"\xED\xA0\x80", "\xED\xA0\x80"},  // an encoded surrogate is not a character
      {"\xE0\x80\xAF", "\xE0\x80\xAF"},  // nor is an overlong form
  };
  for (const auto& [utf8, bytes] : cases) EXPECT_EQ(oneBytePerChar(utf8), bytes);
  // The two UTF-8 bytes of é shrink to the single byte E9 before encoding. Encoded as they stand
  // they would give "w6k=".
  EXPECT_EQ(base64Encode(oneBytePerChar("\xC3\xA9")), "6Q==");
}

// ---- MD5 -------------------------------------------------------------------------------------

TEST(Md5, Rfc1321Vectors) {
  // The 62-byte input leaves no room for the closing length in its 64-byte block and so needs a
  // second one; the 80-byte input is longer than a block to begin with.
  const std::pair<std::string, std::string> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : vectors) {
    EXPECT_EQ(md5Hex(text), digest);
    // Fed byte by byte, the hasher has to carry partial blocks from one update to the next and
    // still reach the same digest.
    Md5 pieces;
    for (char c : text) pieces.update(std::string_view(&c, 1));
    EXPECT_EQ(pieces.finishHex(), digest);
  }
}

TEST(Md5, HasherStartsOverAfterFinish) {
  Md5 md5;
  md5.update("a");
  EXPECT_EQ(md5.finishHex(), md5Hex("a"));
  md5.update("abc");
  EXPECT_EQ(md5.finishHex(), md5Hex("abc"));
  // Finishing again with no update in between gives the digest of empty input, so nothing of "abc"
  // was left behind.
  EXPECT_EQ(md5.finishHex(), md5Hex(""));
}

TEST(Md5, FileIsHashedInChunks) {
  TempDir dir;
  std::string big;
  // The content repeats every 251 bytes, which does not divide a power of two, so chunks of such a
  // size differ and a swapped or repeated one would change the digest.
  for (int i = 0; i < 300000; ++i) big += static_cast<char>(i % 251);
  ASSERT_TRUE(FileSystem::writeBytes(dir / "big.bin", big));
  EXPECT_EQ(md5HexOfFile(dir / "big.bin"), md5Hex(big));
  std::string error;
  EXPECT_FALSE(md5HexOfFile(dir / "missing.bin", &error).has_value());
  EXPECT_NE(error.find("missing.bin"), std::string::npos);
  // A folder can be named but not hashed, and counts as a failure like a missing file.
  EXPECT_FALSE(md5HexOfFile(dir.path(), &error).has_value());
}

// ---- Zip -------------------------------------------------------------------------------------

struct ZipItem {
  std::string name;
  std::string content;  // ignored for a folder (name ending in "/")
};

// Builds an archive with libzip itself; entries are stored uncompressed so tests can find
// their bytes in the archive.
std::string makeZip(const std::vector<ZipItem>& items, const TempDir& dir) {
  const std::string path = dir / "built.zip";
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  EXPECT_NE(archive, nullptr);
  for (const ZipItem& item : items) {
    if (item.name.ends_with("/")) {
      // zip_dir_add appends the slash itself, so it gets the name without one.
      zip_dir_add(archive, item.name.substr(0, item.name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // The content is borrowed until zip_close reads it; `items` outlives that call.
    zip_source_t* source = zip_source_buffer(archive, item.content.data(), item.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << item.name;
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  EXPECT_EQ(zip_close(archive), 0);
  std::string bytes = FileSystem::readBytes(path).value.value_or("");
  // The archive is built in the caller's folder and must go again, because some tests compare
  // everything that lies in there.
  FileSystem::remove(path);
  return bytes;
}

// Gives each test its own temporary folder. `target` is built from `dir` and so must be declared
// after it; the folder it names does not exist until a test or an extraction makes it.
struct ZipFixture : ::testing::Test {
  TempDir dir;
  std::string target = dir / "pkg/entretenimentos";

  // A folder that is missing or cannot be listed gives an empty list, the same as an empty folder.
  std::vector<std::string> namesIn(const std::string& folder) {
    return FileSystem::list(folder).value.value_or(std::vector<std::string>{});
  }

  // Collects folders as well as files, as paths relative to `root`. The error code makes a missing
  // root an empty set instead of an exception.
  std::set<std::string> filesBelow(const std::string& root) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
      names.insert(std::filesystem::relative(entry.path(), root).string());
    }
    return names;
  }
};

TEST_F(ZipFixture, ListsAndExtractsEntriesWithFolders) {
  const ZipArchive zip = ZipArchive::fromBytes(
      makeZip({{"assets/", ""}, {"assets/black.html", "<html/>"}, {"cat/h.html", "h"}, {"empty.txt", ""}}, dir));
  ASSERT_TRUE(zip.ok()) << zip.error();
  ASSERT_EQ(zip.entries().size(), 4u);
  EXPECT_EQ(zip.entries()[0].name, "assets/");
  EXPECT_TRUE(zip.entries()[0].isDir);
  EXPECT_EQ(zip.entries()[1].size, 7u);
  EXPECT_FALSE(zip.entries()[1].isDir);

  // The old page is longer than the new one, so overwriting it without cutting it off would leave
  // its tail behind "h".
  ASSERT_TRUE(FileSystem::writeBytes(target + "/cat/h.html", "an older, longer page"));
  ASSERT_TRUE(FileSystem::writeBytes(target + "/old.html", "kept"));
  const ZipExtraction done = zip.extractAll(target);
  ASSERT_TRUE(done.ok) << done.error;
  // Four entries but three files: the folder entry is not counted, while the empty file is.
  EXPECT_EQ(done.filesWritten, 3u);
  EXPECT_EQ(FileSystem::readBytes(target + "/assets/black.html").value, "<html/>");
  EXPECT_EQ(FileSystem::readBytes(target + "/cat/h.html").value, "h");
  EXPECT_EQ(FileSystem::readBytes(target + "/empty.txt").value, "");
  // Extraction adds and replaces; a file that the archive does not mention stays.
  EXPECT_EQ(FileSystem::readBytes(target + "/old.html").value, "kept");
}

TEST_F(ZipFixture, ReadsAnArchiveFile) {
  ASSERT_TRUE(FileSystem::writeBytes(dir / "a.zip", makeZip({{"x/y.txt", "why"}}, dir)));
  const ZipArchive zip = ZipArchive::fromFile(dir / "a.zip");
  ASSERT_TRUE(zip.ok()) << zip.error();
  ASSERT_TRUE(zip.extractAll(target).ok);
  EXPECT_EQ(FileSystem::readBytes(target + "/x/y.txt").value, "why");
  EXPECT_FALSE(ZipArchive::fromFile(dir / "missing.zip").ok());
}

TEST_F(ZipFixture, NamesLeadingOutOfTheFolderAreSkippedAndReported) {
  // Covers steps upwards, with and without a folder before them, an absolute path, and backslashes
  // and drive letters, which are refused even though Linux would take them as ordinary characters.
  const std::string outside[] = {"../evil.txt",   "../../evil.txt", "a/../../evil.txt",    "..",
                                 "/tmp/evil.txt", "..\\evil.txt",   "a\\..\\..\\evil.txt", "C:/evil.txt",
                                 "c:evil.txt"};
  for (const std::string& name : outside) {
    SCOPED_TRACE(name);
    // Clears what the previous name left, so that the listing below shows this extraction alone.
    FileSystem::remove(dir / "pkg");
    const ZipArchive zip =
        ZipArchive::fromBytes(makeZip({{"first.html", "1"}, {name, "evil"}, {"last.html", "2"}}, dir));
    ASSERT_TRUE(zip.ok()) << zip.error();

    const ZipExtraction skipped = zip.extractAll(target);
    EXPECT_TRUE(skipped.ok) << skipped.error;
    EXPECT_EQ(skipped.unsafeNames, std::vector<std::string>{name});
    // The listing starts two levels above the target, where "../../evil.txt" would land.
    EXPECT_EQ(filesBelow(dir.path()),
              (std::set<std::string>{"pkg", "pkg/entretenimentos", "pkg/entretenimentos/first.html",
                                     "pkg/entretenimentos/last.html"}));
  }
}

TEST_F(ZipFixture, RefusesToUnpackMoreThanTheFreeSpaceAllows) {
  const ZipArchive zip = ZipArchive::fromBytes(makeZip({{"a.html", "a"}, {"b.html", std::string(1000, 'b')}}, dir));
  ASSERT_TRUE(zip.ok());
  const uint64_t free = FileSystem::freeSpace(dir.path()).value.value_or(0);
  // The second argument is the space that must stay free. Added to the 1001 bytes of content it
  // passes the 64-bit range and would wrap round to 500, which any disk could meet, so the check
  // must not be fooled by the sum.
  const ZipExtraction full = zip.extractAll(target, UINT64_MAX - 500);
  EXPECT_FALSE(full.ok);
  EXPECT_NE(full.error.find("free"), std::string::npos) << full.error;
  EXPECT_TRUE(namesIn(target).empty());
  // Keeping half of the free space leaves ample room for 1001 bytes, so the same archive now
  // unpacks.
  EXPECT_TRUE(zip.extractAll(target, free / 2).ok);
}

// What the headers declare bounds what is written: an entry that inflates past its declared
// size is damage, and a declared total above the ceiling is refused before anything is written,
// whatever the free space.
TEST_F(ZipFixture, HeadersThatLieAboutSizesNeverFillTheDisk) {
  const std::string archive = test::zipBytes({{"first.html", "1"}, {"big.html", std::string(300000, 'b')}});
  // The understated size shows up only while big.html is being unpacked, so first.html is already
  // there. The other two are refused on the declared total: 0x60000000 bytes (1.5 GiB) against the
  // default ceiling, and an honest 300000 against 4096.
  struct Case {
    const char* name;
    uint32_t declared;
    uint64_t ceiling;
    const char* error;
    bool firstWritten;
  } cases[] = {
      {"understated", 1000, ZipArchive::kMaxUnpackedBytes, "longer than the 1000 bytes", true},
      {"over the ceiling", 0x60000000u, ZipArchive::kMaxUnpackedBytes, "more than the", false},
      {"over a small ceiling", 300000, 4096, "more than the 4096", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileSystem::remove(target);
    const ZipArchive zip = ZipArchive::fromBytes(test::withDeclaredSize(archive, "big.html", c.declared));
    ASSERT_TRUE(zip.ok()) << zip.error();
    // No free space is asked for here, so that the ceiling decides and not the reserve.
    const ZipExtraction done = zip.extractAll(target, 0, c.ceiling);
    EXPECT_FALSE(done.ok);
    EXPECT_NE(done.error.find(c.error), std::string::npos) << done.error;
    // The entry cut off at its declared size must not stay behind as a partial file either.
    EXPECT_FALSE(FileSystem::exists(target + "/big.html"));
    EXPECT_EQ(FileSystem::exists(target + "/first.html"), c.firstWritten);
  }
}

// A name with a control character cannot become a file name: a line feed in it is skipped.
TEST_F(ZipFixture, NamesWithControlCharactersAreSkipped) {
  // Includes DEL, which lies above the printable range, and a line feed in the folder part of a
  // name.
  const std::vector<std::string> names = {"line\nfeed.html", "cr\r.html", "tab\tname.html", "del\x7f.html",
                                          "dir\n/page.html"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    FileSystem::remove(dir / "pkg");
    const ZipArchive zip = ZipArchive::fromBytes(test::zipBytes({{name, "evil"}, {"kept.html", "k"}}));
    const ZipExtraction done = zip.extractAll(target);
    ASSERT_TRUE(done.ok) << done.error;
    EXPECT_EQ(done.unsafeNames, std::vector<std::string>{name});
    EXPECT_EQ(namesIn(target), std::vector<std::string>{"kept.html"});
  }
}

TEST_F(ZipFixture, DamagedArchivesGiveErrorsNotCrashes) {
  const std::string good = makeZip({{"page.html", std::string(5000, 'p')}, {"other.html", "o"}}, dir);
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 37) ^ (i >> 3));
  // Nothing, a bare prefix, noise that is the same on every run, half an archive, and one without
  // its last 10 bytes. The directory of a zip is found through a record at its end, so even that
  // small cut makes it unreadable.
  const std::string broken[] = {"", "PK", garbage, good.substr(0, good.size() / 2), good.substr(0, good.size() - 10)};
  for (const std::string& bytes : broken) {
    const ZipArchive zip = ZipArchive::fromBytes(bytes);
    EXPECT_FALSE(zip.ok());
    EXPECT_FALSE(zip.error().empty());
    EXPECT_TRUE(zip.entries().empty());
    // Extracting from an archive that did not open reports an error too, and must not even create
    // the target folder.
    const ZipExtraction done = zip.extractAll(target);
    EXPECT_FALSE(done.ok);
    EXPECT_FALSE(done.error.empty());
  }
  EXPECT_FALSE(FileSystem::exists(target));
}

TEST_F(ZipFixture, CorruptEntryStopsTheExtractionAndLeavesNoPartialFile) {
  std::string bytes = makeZip({{"a.html", "first"}, {"page.html", std::string(200000, 'p')}}, dir);
  // Works because makeZip stores entries uncompressed. A run of 1000 letters can only be the
  // content, not the "p" in the entry's name.
  const size_t data = bytes.find(std::string(1000, 'p'));
  ASSERT_NE(data, std::string::npos);
  // The checksum can be judged only at the end of the entry, when most of its 200000 bytes have
  // been unpacked.
  bytes[data + 150000] = 'q';  // the checksum no longer matches
  const ZipArchive zip = ZipArchive::fromBytes(bytes);
  ASSERT_TRUE(zip.ok()) << zip.error();
  const ZipExtraction done = zip.extractAll(target);
  EXPECT_FALSE(done.ok);
  EXPECT_NE(done.error.find("page.html"), std::string::npos) << done.error;
  // Entries finished before the damaged one stay on disk; a failed extraction is not rolled back.
  EXPECT_EQ(FileSystem::readBytes(target + "/a.html").value, "first");
  EXPECT_FALSE(FileSystem::exists(target + "/page.html"));
}

TEST_F(ZipFixture, AFileWhereAFolderMustGoIsAnError) {
  // "a" is written first as a file, so the folder needed for "a/b.html" cannot be made. The one
  // file counted is "a".
  const ZipArchive zip = ZipArchive::fromBytes(makeZip({{"a", "file"}, {"a/b.html", "b"}}, dir));
  ASSERT_TRUE(zip.ok());
  const ZipExtraction done = zip.extractAll(target);
  EXPECT_FALSE(done.ok);
  EXPECT_FALSE(done.error.empty());
  EXPECT_EQ(done.filesWritten, 1u);
}

// A link already in the folder makes a harmless-looking name lead out of it; the final path is
// what counts.
TEST_F(ZipFixture, ANameThatLeadsOutThroughALinkIsSkipped) {
  ASSERT_TRUE(FileSystem::makeDirs(target));
  ASSERT_TRUE(FileSystem::makeDirs(dir / "outside"));
  std::filesystem::create_directory_symlink(dir / "outside", target + "/link");
  const ZipArchive zip = ZipArchive::fromBytes(test::zipBytes({{"link/evil.txt", "evil"}, {"kept.txt", "k"}}));
  const ZipExtraction done = zip.extractAll(target);
  // Skipping the name is not a failure: it is reported, and the entry after it is still written.
  ASSERT_TRUE(done.ok) << done.error;
  EXPECT_EQ(done.unsafeNames, std::vector<std::string>{"link/evil.txt"});
  EXPECT_FALSE(FileSystem::exists(dir / "outside/evil.txt"));
  EXPECT_EQ(FileSystem::readBytes(target + "/kept.txt").value, "k");
}

// A program in a package must stay runnable: a new file takes the archive's executable mark, a
// replaced one keeps the mode it had.
TEST_F(ZipFixture, NewFilesTakeTheExecutableMarkReplacedOnesKeepTheirMode) {
  // The archive marks only bin/new as executable, so the 0755 expected of bin/old can come only
  // from the file it replaces.
  ASSERT_TRUE(FileSystem::writeBytes(target + "/bin/old", "old"));
  ::chmod((target + "/bin/old").c_str(), 0755);
  const ZipArchive zip = ZipArchive::fromBytes(
      test::zipBytes({{"bin/new", "#!/bin/sh"}, {"bin/old", "new"}, {"data.txt", "d"}}, {"bin/new"}));
  ASSERT_TRUE(zip.extractAll(target).ok);
  const auto mode = [&](const std::string& name) {
    struct stat st {};
    ::stat((target + "/" + name).c_str(), &st);
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode("bin/new"), 0755u);
  EXPECT_EQ(mode("bin/old"), 0755u);
  // Looks at the executable bits alone, as the others are not what the archive's mark decides.
  EXPECT_EQ(mode("data.txt") & 0111, 0u);
  EXPECT_EQ(FileSystem::readBytes(target + "/bin/old").value, "new");
}

// ---- Key generator ---------------------------------------------------------------------------

TEST(KeyGenerator, SameKeyForEveryRunOfOneInstallation) {
  TempDir dir;
  // Neither folder exists yet; the generator has to make both levels.
  const std::string privateFolder = dir / "private/keys";
  const auto first = KeyGenerator(privateFolder).keyFor("/opt/kerrowan");
  // A new object has nothing in memory, so an equal key proves that the secret was read back from
  // the folder.
  const auto again = KeyGenerator(privateFolder).keyFor("/opt/kerrowan");  // a later run
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), KeyGenerator::kKeyBytes);
  EXPECT_EQ(first, again);
  // The key depends on the path as well as on the secret: another path in the same folder, or the
  // same path with another folder's secret, gives a different key.
  EXPECT_NE(KeyGenerator(privateFolder).keyFor("/other/path"), first);

  const auto otherInstallation = KeyGenerator(dir / "elsewhere").keyFor("/opt/kerrowan");
  ASSERT_TRUE(otherInstallation.has_value());
  EXPECT_NE(otherInstallation, first);

  struct stat info {};
  ASSERT_EQ(::stat(privateFolder.c_str(), &info), 0);
  // Only the owner may enter the folder or read the secret in it.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((privateFolder + "/" + KeyGenerator::kSecretFileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(KeyGenerator, DamagedSecretIsReplacedOnceAndThenStable) {
  TempDir dir;
  const KeyGenerator generator(dir / "private");
  const auto original = generator.keyFor("p");
  // Overwrites the secret with one of the wrong length, which must not be used as it is.
  ASSERT_TRUE(FileSystem::writeBytes(dir / "private" + "/" + KeyGenerator::kSecretFileName, "short"));
  const auto replaced = generator.keyFor("p");
  ASSERT_TRUE(replaced.has_value());
  EXPECT_NE(replaced, original);
  // The new secret was stored, not just made up for one call; otherwise each call would give
  // another key.
  EXPECT_EQ(generator.keyFor("p"), replaced);
}

TEST(KeyGenerator, NoKeyWhenTheFolderCannotBeMade) {
  TempDir dir;
  // A regular file stands where the parent folder would have to be, so making the folder fails
  // whatever the user's rights.
  ASSERT_TRUE(FileSystem::writeBytes(dir / "file", "in the way"));
  std::string error;
  EXPECT_FALSE(KeyGenerator(dir / "file/private").keyFor("p", &error).has_value());
  EXPECT_FALSE(error.empty());
}

// ---- Random ----------------------------------------------------------------------------------

TEST(Random, SeedRepeatsTheSequence) {
  // Two generators share a seed and a third differs; with a million values to draw from, 20 equal
  // draws in a row would not be chance.
  Random a(42), b(42), c(43);
  std::vector<int64_t> fromA, fromB, fromC;
  for (int i = 0; i < 20; ++i) {
    fromA.push_back(a.intInRange(0, 1000000));
    fromB.push_back(b.intInRange(0, 1000000));
    fromC.push_back(c.intInRange(0, 1000000));
  }
  EXPECT_EQ(fromA, fromB);
  EXPECT_NE(fromA, fromC);
}

TEST(Random, RangesIncludeBothEnds) {
  Random random(7);
  std::set<int64_t> seen;
  // With 2000 draws over five values, each value from -2 to 2 should turn up, and the fixed seed
  // makes every run the same.
  for (int i = 0; i < 2000; ++i) {
    const int64_t n = random.intInRange(-2, 2);
    ASSERT_GE(n, -2);
    ASSERT_LE(n, 2);
    seen.insert(n);
    const double u = random.unit();
    ASSERT_GE(u, 0.0);
    // The upper end is excluded here, unlike in intInRange, so scaling by a count never reaches
    // the count.
    ASSERT_LT(u, 1.0);
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(random.intInRange(3, 3), 3);
  EXPECT_EQ(random.intInRange(0, -1), 0);  // an empty list: position 0
}

}  // namespace
}  // namespace krw
