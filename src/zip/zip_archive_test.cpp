// The reader against archives that real tools make at test time (zip for
// stored and deflate, 7zz for deflate64, bzip2, LZMA and xz, the xz and zstd
// tools for streams we wrap ourselves), and against damaged ones.
#include "zip/zip_archive.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "zip/testing/zip_builder.h"

namespace tavro::zip {
namespace {

using testing_support::read_text;
using testing_support::run_command;
using testing_support::run_filter;
using testing_support::TempDir;
using testing_support::write_text;
namespace fs = std::filesystem;

// Text that compresses well, and a 50 KiB random block repeated, whose
// repeats lie farther back than a deflate window but within deflate64's.
std::string sample_text() {
  // The number i * 7919 % 1000 runs 0, 919, 838 and so on and starts over after 1000 lines, so the
  // text repeats every 26,890 bytes and comes to 161,340 in all. That distance still fits the 32
  // KiB window of deflate.
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the model card\n";
  return text;
}

std::string sample_weights() {
  // The fixed seed gives the same bytes on every run, since the standard defines the output of
  // mt19937. Five copies of 51,200 bytes make 256,000. The copy before lies 51,200 bytes back,
  // more than 32,768 and less than 65,536, a distance that deflate64 can express and deflate
  // cannot.
  std::mt19937 rng(11);
  std::string block(50 * 1024, '\0');
  for (char& c : block) c = static_cast<char>(rng());
  std::string out;
  for (int i = 0; i < 5; ++i) out += block;
  return out;
}

struct EntryContent {
  std::string name;
  std::string bytes;
};

// Every entry of the archive, read whole with `buffer`-sized reads.
std::expected<std::vector<EntryContent>, std::string> read_all(const fs::path& file, std::size_t buffer = 65536) {
  // An error at any step ends the call with that step's text and drops the entries read so far, so
  // the caller gets the whole archive or a message. A read of 0 bytes marks the end of an entry.
  auto source = FileSource::open(file);
  if (!source) return std::unexpected(source.error());
  auto archive = ZipArchive::open(*source);
  if (!archive) return std::unexpected(archive.error());
  std::vector<EntryContent> out;
  std::vector<std::uint8_t> chunk(buffer);
  for (std::size_t i = 0; i < archive->entries().size(); ++i) {
    auto reader = archive->open_entry(i);
    if (!reader) return std::unexpected(reader.error());
    EntryContent entry{archive->entries()[i].name, {}};
    for (;;) {
      auto got = (*reader)->read(chunk);
      if (!got) return std::unexpected(got.error());
      if (*got == 0) break;
      entry.bytes.append(reinterpret_cast<const char*>(chunk.data()), *got);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

class ToolArchiveTest : public testing::Test {
 protected:
  void SetUp() override {
    write_text(dir_ / "card.txt", text_);
    write_text(dir_ / "ggml-small.bin", weights_);
  }
  // Runs the tool in the folder of the inputs; the archive's path.
  fs::path make(const std::string& archive, std::vector<std::string> argv) {
    const fs::path out = dir_ / archive;
    // The tests rely on this order when they take entry 0 for card.txt and entry 1 for
    // ggml-small.bin. A failing tool is noted with EXPECT_EQ because the ASSERT macros return
    // without a value, which a function returning a path does not allow.
    argv.insert(argv.end(), {out.string(), (dir_ / "card.txt").string(), (dir_ / "ggml-small.bin").string()});
    EXPECT_EQ(run_command(argv), 0) << argv[0];
    return out;
  }
  std::uint16_t method_of(const fs::path& file, std::size_t index) {
    auto archive = ZipArchive::open(*FileSource::open(file));
    EXPECT_TRUE(archive.has_value());
    // No case expects 0xFFFF, so an archive that did not open also fails the caller's comparison.
    return archive ? archive->entries().at(index).method : 0xFFFF;
  }

  TempDir dir_;
  const std::string text_ = sample_text();
  const std::string weights_ = sample_weights();
};

struct ToolCase {
  // Serves as the archive's file name and as the suffix of the test name, where GoogleTest accepts
  // just letters, digits and underscores.
  const char* name;
  std::vector<std::string> argv;  // the archive and the two inputs follow
  std::uint16_t method;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ToolArchive : public ToolArchiveTest, public testing::WithParamInterface<ToolCase> {};

TEST_P(ToolArchive, EveryEntryReadsBackByteForByteWithItsMethod) {
  const ToolCase& c = GetParam();
  const fs::path file = make(std::string(c.name) + ".zip", c.argv);
  // Without these two checks, a tool that fell back to another method would still give matching
  // bytes, and the decoder the case is for would go untested.
  EXPECT_EQ(method_of(file, 0), c.method);
  EXPECT_EQ(method_of(file, 1), c.method);
  // Small reads cross every boundary of the decoders' buffers.
  for (const std::size_t buffer : {std::size_t{1} << 20, std::size_t{4093}}) {
    // The 1 MiB buffer has room for a whole entry. 4093 divides neither entry size: 256,000 bytes
    // are 62 full buffers and 2,234 bytes more.
    auto entries = read_all(file, buffer);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].name, "card.txt");
    // Compared inside EXPECT_TRUE so that a failure prints the size read, not hundreds of
    // kilobytes of content.
    EXPECT_TRUE((*entries)[0].bytes == text_) << "card.txt differs, " << (*entries)[0].bytes.size() << " bytes";
    EXPECT_EQ((*entries)[1].name, "ggml-small.bin");
    EXPECT_TRUE((*entries)[1].bytes == weights_) << "the .bin differs, " << (*entries)[1].bytes.size() << " bytes";
  }
}

// For zip, -j drops the folders from the names, so the entry is "card.txt", and -fz forces Zip64
// records although these files are far too small to need them. With LZMA:eos the compressed stream
// closes with an end marker. A new case needs the method number the tool writes for both inputs.
INSTANTIATE_TEST_SUITE_P(
    Tools, ToolArchive,
    testing::Values(ToolCase{"zip_stored", {"zip", "-q", "-j", "-0"}, 0},
                    ToolCase{"zip_deflate", {"zip", "-q", "-j", "-6"}, 8},
                    ToolCase{"zip_zip64", {"zip", "-q", "-j", "-fz"}, 8},
                    ToolCase{"sevenzip_deflate64", {"7zz", "a", "-bd", "-bso0", "-tzip", "-mm=Deflate64"}, 9},
                    ToolCase{"sevenzip_bzip2", {"7zz", "a", "-bd", "-bso0", "-tzip", "-mm=BZip2"}, 12},
                    ToolCase{"sevenzip_lzma", {"7zz", "a", "-bd", "-bso0", "-tzip", "-mm=LZMA"}, 14},
                    ToolCase{"sevenzip_lzma_end_marker", {"7zz", "a", "-bd", "-bso0", "-tzip", "-mm=LZMA:eos"}, 14},
                    ToolCase{"sevenzip_xz", {"7zz", "a", "-bd", "-bso0", "-tzip", "-mm=xz"}, 95}),
    [](const testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.name); });

// Streams of the xz and zstd tools, wrapped in ZIP records by the builder.
struct StreamCase {
  const char* name;
  std::uint16_t method;
  // Run as a filter: the plain content goes to its standard input and the compressed stream is
  // taken from its output.
  std::vector<std::string> compressor;
};

class StreamArchive : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamArchive, ToolStreamsReadBack) {
  const StreamCase& c = GetParam();
  const std::string content = sample_text() + sample_weights();
  const auto compressed = run_filter(c.compressor, content);
  ASSERT_TRUE(compressed.has_value()) << c.compressor[0];
  TempDir dir;
  // The payload is the tool's output as it stands; content is the plain data behind it, 161,340 +
  // 256,000 = 417,340 bytes.
  zip_testing::BuiltEntry entry{.name = "models/ggml.bin", .method = c.method, .payload = *compressed, .content = content};
  write_text(dir / "a.zip", zip_testing::build_zip({entry}));
  auto entries = read_all(dir / "a.zip");
  ASSERT_TRUE(entries.has_value()) << entries.error();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_TRUE((*entries)[0].bytes == content);
}

// In the "in a row" cases the shell compresses the first 1000 or 5000 bytes on their own and the
// rest after them, so two complete streams lie back to back. A decoder that stopped at the end of
// the first would deliver 1000 of 417,340 bytes.
INSTANTIATE_TEST_SUITE_P(
    Tools, StreamArchive,
    testing::Values(StreamCase{"xz", 95, {"xz", "-c", "-6"}},
                    StreamCase{"xz_two_streams_in_a_row", 95, {"sh", "-c", "head -c 1000 | xz -c; xz -c"}},
                    StreamCase{"zstd", 93, {"zstd", "-q", "-c", "-3"}},
                    StreamCase{"zstd_old_method_number", 20, {"zstd", "-q", "-c", "-19"}},
                    StreamCase{"zstd_two_frames_in_a_row", 93, {"sh", "-c", "head -c 5000 | zstd -q -c; zstd -q -c"}}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(ZipArchive, Zip64RecordsAndExtraFieldsAreRead) {
  TempDir dir;
  write_text(dir / "a.zip", zip_testing::build_zip({zip_testing::stored_entry("one.bin", "first"),
                                                zip_testing::stored_entry("two.bin", "second")},
                                               {.zip64 = true}));
  auto entries = read_all(dir / "a.zip");
  ASSERT_TRUE(entries.has_value()) << entries.error();
  ASSERT_EQ(entries->size(), 2u);
  // The second entry tells more than the first: its local record does not start at 0, so a misread
  // offset would show here.
  EXPECT_EQ((*entries)[1].name, "two.bin");
  EXPECT_EQ((*entries)[1].bytes, "second");
}

// The comment is 34 bytes long and starts with the signature, so a search from the end of the file
// meets that signature before the real one, with enough bytes behind it for a 22-byte record. Its
// comment length would read as "cc", 0x6363 or 25,443, while just 12 bytes would follow.
TEST(ZipArchive, AnArchiveCommentDoesNotHideTheEndRecord) {
  TempDir dir;
  // A comment that itself holds an end record signature.
  write_text(dir / "a.zip", zip_testing::build_zip({zip_testing::stored_entry("a.bin", "x")},
                                               {.comment = std::string("PK\x05\x06", 4) + std::string(30, 'c')}));
  auto entries = read_all(dir / "a.zip");
  ASSERT_TRUE(entries.has_value()) << entries.error();
  EXPECT_EQ(entries->at(0).bytes, "x");
}

TEST(ZipArchive, NamesWithoutTheUtf8FlagAreReadAsUtf8OrCodePage437) {
  TempDir dir;
  // C3 A9 is the UTF-8 form of the accented e, and 82 is the same letter in code page 437. A lone
  // 82 is a continuation byte and so not valid UTF-8, which is what sends the second name to the
  // code page. Clearing the flags takes away bit 11, so the reader has to judge by the bytes.
  zip_testing::BuiltEntry utf8 = zip_testing::stored_entry("caf\xC3\xA9.bin", "a");
  utf8.flags = 0;
  zip_testing::BuiltEntry dos = zip_testing::stored_entry("caf\x82.bin", "b");
  dos.flags = 0;
  write_text(dir / "a.zip", zip_testing::build_zip({utf8, dos}));
  auto archive = ZipArchive::open(*FileSource::open(dir / "a.zip"));
  ASSERT_TRUE(archive.has_value()) << archive.error();
  EXPECT_EQ(archive->entries()[0].name, "caf\xC3\xA9.bin");
  EXPECT_EQ(archive->entries()[1].name, "caf\xC3\xA9.bin");
}

TEST(ZipArchive, SymbolicLinksFromZipAreRecognised) {
  TempDir dir;
  write_text(dir / "target.bin", "t");
  fs::create_symlink("target.bin", dir / "link.bin");
  // With -y zip stores the link itself; without it zip would follow the link and store a regular
  // file. The order of the arguments makes the target entry 0 and the link entry 1.
  ASSERT_EQ(run_command({"sh", "-c", "cd '" + dir.path().string() + "' && zip -q -y a.zip target.bin link.bin"}), 0);
  auto archive = ZipArchive::open(*FileSource::open(dir / "a.zip"));
  ASSERT_TRUE(archive.has_value()) << archive.error();
  EXPECT_FALSE(archive->entries()[0].is_symlink());
  EXPECT_TRUE(archive->entries()[1].is_symlink());
}

// What damage each reading step reports.
struct DamageCase {
  const char* name;
  std::vector<zip_testing::BuiltEntry> entries;
  const char* error;  // the reader's text, from opening the archive or its entry
};

// Takes the entry by value, so the shared `plain` stays as it is and each case changes its own
// copy.
zip_testing::BuiltEntry with(zip_testing::BuiltEntry e, auto change) {
  change(e);
  return e;
}

class DamagedArchive : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedArchive, IsAnErrorNeverShortData) {
  const DamageCase& c = GetParam();
  TempDir dir;
  write_text(dir / "a.zip", zip_testing::build_zip(c.entries));
  auto entries = read_all(dir / "a.zip");
  // The failure may come from opening the archive, opening the entry or a later read; read_all
  // passes on the text of whichever came first, and it has to match in full.
  ASSERT_FALSE(entries.has_value());
  EXPECT_EQ(entries.error(), c.error);
}

// Ten bytes whose CRC-32 is a684c7c6, the value the wrong_crc case expects to see. Keep this above
// `two`, which is built from it: objects at namespace scope in one source file are initialised in
// the order of their definitions.
const zip_testing::BuiltEntry plain = zip_testing::stored_entry("a.bin", "0123456789");

// Cases that change just the method leave the ten digits as the payload, which no decoder accepts.
// In lzma_bad_header the digits "23" stand where the properties size belongs, so it reads as
// 0x3332, or 13,106, in place of the usual 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedArchive,
    testing::Values(
        DamageCase{"wrong_crc", {with(plain, [](auto& e) { e.crc32 = 0x12345678; })},
                   "CRC-32 mismatch: expected 12345678, got a684c7c6"},
        DamageCase{"declared_larger_than_stored", {with(plain, [](auto& e) { e.uncompressed_size = 11; })},
                   "stored entry sizes differ"},
        DamageCase{"deflate_declared_larger",
                   {with(plain, [](auto& e) {
                     e.method = 8;
                     // The length is given because the last byte is zero: built from the literal
                     // alone, the string would stop before it and hold 11 bytes. The stream is
                     // complete and yields 10 bytes, so the declared 12 is the one thing wrong.
                     e.payload = std::string("\x33\x30\x34\x32\x36\x31\x35\x33\xb7\xb0\x04\x00", 12);
                     e.uncompressed_size = 12;
                   })},
                   "entry ends after 10 of its declared 12 bytes"},
        DamageCase{"deflate_declared_smaller",
                   {with(plain, [](auto& e) {
                     e.method = 8;
                     e.payload = std::string("\x33\x30\x34\x32\x36\x31\x35\x33\xb7\xb0\x04\x00", 12);
                     // One less than the stream yields. The reader has to notice the tenth byte
                     // and report it, not stop content at nine.
                     e.uncompressed_size = 9;
                   })},
                   "entry holds more data than its declared size"},
        DamageCase{"deflate_cut_short",
                   {with(plain, [](auto& e) {
                     e.method = 8;
                     // The first 5 of the 12 bytes used above, so the input runs out before the
                     // stream has reached its end.
                     e.payload = std::string("\x33\x30\x34\x32\x36", 5);
                   })},
                   "deflate: unexpected end of compressed data"},
        DamageCase{"deflate64_cut_short",
                   {with(plain, [](auto& e) {
                     e.method = 9;
                     e.payload = std::string("\x33\x30\x34\x32\x36", 5);
                   })},
                   "deflate64: unexpected end of compressed data"},
        DamageCase{"bzip2_garbage", {with(plain, [](auto& e) { e.method = 12; })}, "bzip2: data damaged"},
        DamageCase{"xz_garbage",
                   {with(plain, [](auto& e) {
                     e.method = 95;
                     e.payload = "not an xz stream at all";
                   })},
                   "xz: not a stream of this format"},
        DamageCase{"zstd_garbage", {with(plain, [](auto& e) { e.method = 93; })}, "zstd: Unknown frame descriptor"},
        DamageCase{"lzma_bad_header", {with(plain, [](auto& e) { e.method = 14; })},
                   "LZMA: unsupported properties size"},
        DamageCase{"unknown_method", {with(plain, [](auto& e) { e.method = 98; })},
                   "compression method 98 is not supported"},
        DamageCase{"encrypted", {with(plain, [](auto& e) { e.flags |= 1; })}, "encrypted entries are not supported"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST(ZipArchive, AnEntryOfAnEncryptingToolIsRefused) {
  TempDir dir;
  write_text(dir / "a.bin", "secret");
  // Passing the password with -P keeps zip from asking for it. The error must name the encryption;
  // a checksum or decoder error would mean that the reader had tried the scrambled data.
  ASSERT_EQ(run_command({"zip", "-q", "-j", "-P", "pw", (dir / "a.zip").string(), (dir / "a.bin").string()}), 0);
  auto entries = read_all(dir / "a.zip");
  ASSERT_FALSE(entries.has_value());
  EXPECT_EQ(entries.error(), "encrypted entries are not supported");
}

TEST(ZipArchive, AFlippedByteInAToolArchiveFailsItsCrc) {
  TempDir dir;
  write_text(dir / "a.bin", std::string(1000, 'm'));
  ASSERT_EQ(run_command({"zip", "-q", "-j", "-0", (dir / "a.zip").string(), (dir / "a.bin").string()}), 0);
  std::string bytes = read_text(dir / "a.zip");
  // Stored with -0, the content stands in the archive as it is and can be found by searching for
  // it.
  const std::size_t at = bytes.find(std::string(1000, 'm'));
  ASSERT_NE(at, std::string::npos);
  // The change falls in the middle of the data and keeps the length, so headers and sizes still
  // agree and the checksum alone can reveal it.
  bytes[at + 500] = 'n';
  write_text(dir / "a.zip", bytes);
  auto entries = read_all(dir / "a.zip");
  ASSERT_FALSE(entries.has_value());
  EXPECT_TRUE(entries.error().starts_with("CRC-32 mismatch: ")) << entries.error();
}

struct BrokenFileCase {
  const char* name;
  std::string bytes;
  const char* error;
};

class BrokenFile : public testing::TestWithParam<BrokenFileCase> {};

TEST_P(BrokenFile, IsRefusedAtOpening) {
  const BrokenFileCase& c = GetParam();
  // No entry is opened here: these faults have to be found from the end record and the central
  // directory while the archive opens.
  auto archive = ZipArchive::open(std::make_shared<MemorySource>(std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end())));
  ASSERT_FALSE(archive.has_value());
  EXPECT_EQ(archive.error(), c.error);
}

// Ends with a 22-byte end record and no comment, so the cases below can reach its fields by
// counting back from the end.
const std::string two = zip_testing::build_zip({plain, plain});

// A second central entry for the local record of the first.
std::string one_record_under_two_names() {
  zip_testing::BuiltEntry again = zip_testing::stored_entry("b.bin", "0123456789");
  // Both central entries now lead to the record at offset 0. The names differ, so it is the shared
  // data that gets the archive refused.
  again.local_offset = 0;
  return zip_testing::build_zip({plain, again});
}

// The local record of "inner.bin" as the stored content of "outer.bin",
// with a central entry of its own pointing into that content.
std::string a_record_inside_another() {
  zip_testing::BuiltEntry inner = zip_testing::stored_entry("inner.bin", std::string(100, 'i'));
  // Keeps the local header and the 100 bytes of content and cuts off the central directory and end
  // record behind them.
  const std::string inner_record =
      zip_testing::build_zip({inner}).substr(0, zip_testing::local_header_size(inner) + inner.payload.size());
  const zip_testing::BuiltEntry outer = zip_testing::stored_entry("outer.bin", inner_record);
  // The outer record starts at 0, so its content, and with it the inner record, starts right after
  // the outer header.
  inner.local_offset = zip_testing::local_header_size(outer);
  return zip_testing::build_zip({outer, inner});
}

// In central_directory_gone the last 22 bytes are the whole file: an end record whose directory
// offset and size point at bytes that are no longer there.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenFile,
    testing::Values(
        BrokenFileCase{"empty", "", "no end of central directory record found"},
        BrokenFileCase{"text", std::string(5000, 'x'), "no end of central directory record found"},
        BrokenFileCase{"central_directory_gone", two.substr(two.size() - 22), "central directory lies outside the archive"},
        BrokenFileCase{"more_entries_than_fit",
                       [] {
                         std::string b = two;
                         // Both counts change together, so they still agree and the refusal has to
                         // come from the size: 48 entries need at least 48 * 46 = 2,208 bytes, and
                         // the directory holds two short ones.
                         b[b.size() - 14] = '\x30';  // 48 entries on this disk
                         b[b.size() - 12] = '\x30';  // and in all
                         return b;
                       }(),
                       "central directory is too small for its entry count"},
        BrokenFileCase{"multi_disk",
                       [] {
                         std::string b = two;
                         // The low byte of this disk's number, 4 bytes into the end record; a
                         // single-file archive has 0 there.
                         b[b.size() - 18] = '\x01';
                         return b;
                       }(),
                       "multi-disk archives are not supported"},
        BrokenFileCase{"one_record_under_two_names", one_record_under_two_names(), "the data of entries 0 and 1 overlap"},
        BrokenFileCase{"a_record_inside_another", a_record_inside_another(), "the data of entries 0 and 1 overlap"}),
    [](const testing::TestParamInfo<BrokenFileCase>& info) { return std::string(info.param.name); });

// The folder and the empty file have no data, and their records touch their neighbours', which
// must not count as an overlap. The bad offset of the fourth entry must not stop the archive from
// opening either; it comes to light when that entry is opened.
TEST(ZipArchive, EntriesSideBySideAreApartAndABrokenLocalHeaderFailsOnlyItsEntry) {
  zip_testing::BuiltEntry folder = zip_testing::stored_entry("d/", "");
  zip_testing::BuiltEntry elsewhere = zip_testing::stored_entry("gone.bin", "x");
  elsewhere.local_offset = 5;  // inside the first header: no local header there
  const std::string bytes = zip_testing::build_zip({folder, zip_testing::stored_entry("d/e.bin", ""), plain, elsewhere});
  auto archive = ZipArchive::open(std::make_shared<MemorySource>(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
  ASSERT_TRUE(archive.has_value()) << archive.error();
  ASSERT_EQ(archive->entries().size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(archive->open_entry(i).has_value()) << i;
  auto broken = archive->open_entry(3);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error(), "invalid local file header");
}

}  // namespace
}  // namespace tavro::zip
