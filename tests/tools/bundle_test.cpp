// bundle_test.cpp -- bundle packing, manifests, and the generated records and tables checked
// against the bundle files the build packed from the fixture manifest.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bundle_fixture_tables.h"
#include "tools/bundle.h"

namespace {

// Every row of a compiled table names a member of the packed file with the same offset, length
// and contents as the member's source.
void expect_table_matches_file(rv_file_table* table, const char* bundle_name) {
  // The ASSERT checks return from this helper alone, so when one table fails the calling test
  // still goes on to its next table.
  std::string error;
  std::vector<u8> image;
  ASSERT_TRUE(bundle_read_file(std::string(BUNDLE_FIXTURE_DIR "/") + bundle_name, image, error))
      << error;
  std::vector<BundleRow> dir;
  ASSERT_TRUE(bundle_read_directory(image, dir, error)) << error;

  // Row 0 stands for the bundle itself, with offset and length zero. The members start at row 1,
  // so table row i + 1 is compared with directory row i.
  ASSERT_NE(table[0].record.get(), nullptr);
  EXPECT_STREQ(table[0].record->name, bundle_name);
  EXPECT_EQ(table[0].record->kind, u32(RV_FILE_BUNDLE));
  EXPECT_EQ(table[0].offset, 0u);
  EXPECT_EQ(table[0].length, 0u);
  size_t n = 0;
  // The table carries no count; the row with a null record ends it. The ASSERT_LT stops a table
  // with too many rows before dir is read past its end, and the comparison of n with dir.size()
  // after the loop catches one with too few.
  for (rv_file_table* row = table + 1; row->record; ++row, ++n) {
    ASSERT_LT(n, dir.size());
    EXPECT_EQ(dir[n].name, row->record->name.get());
    EXPECT_EQ(dir[n].offset, row->offset);
    EXPECT_EQ(dir[n].length, row->length);
    // The alignment rule covers empty members too, since a row of length zero still has an offset.
    EXPECT_EQ(row->offset % BUNDLE_ALIGN, 0u);
  }
  EXPECT_EQ(n, dir.size());
}

TEST(BundleTables, CompiledTablesMatchPackedFiles) {
  expect_table_matches_file(gameart_file_table, "gameart.ssf");
  expect_table_matches_file(fighter_alt_file_table, "fighter_alt.ssf");

  // The member bytes are the sources' bytes.
  std::string error;
  std::vector<u8> image, source;
  ASSERT_TRUE(bundle_read_file(BUNDLE_FIXTURE_DIR "/fighter_alt.ssf", image, error)) << error;
  ASSERT_TRUE(bundle_read_file(BUNDLE_FIXTURE_SOURCES "/fighter.rvb", source, error)) << error;
  // Index 3 is the third member, as row 0 is the bundle's own. The lengths have to be asserted
  // equal before the memcmp, which reads source.size() bytes from both buffers.
  const rv_file_table& script = fighter_alt_file_table[3];
  ASSERT_EQ(script.record.get(), &cmo_permanent_strings_eng);
  ASSERT_EQ(script.length, source.size());
  EXPECT_EQ(0, std::memcmp(&image[script.offset], source.data(), source.size()));
}

TEST(BundleTables, RecordsAreNamedByKindAndPointAtTheFirstBundle) {
  EXPECT_STREQ(sec_sysart.name, "sysart.sec");
  EXPECT_EQ(sec_sysart.kind, u32(RV_FILE_ART));
  EXPECT_EQ(sec_walk.kind, u32(RV_FILE_ANIM));
  EXPECT_EQ(cmo_permanent_strings_eng.kind, u32(RV_FILE_SCRIPT));
  EXPECT_EQ(ssf_gameart.kind, u32(RV_FILE_BUNDLE));
  // A record points back at the table of the bundle that lists it; this one belongs to the second
  // bundle, unlike the shared record checked next.
  EXPECT_EQ(sec_loading_common_fre.table.get(), fighter_alt_file_table);
  // Listed in both bundles: one record, owned by the first.
  EXPECT_EQ(cmo_permanent_strings_eng.table.get(), gameart_file_table);
  EXPECT_EQ(gameart_file_table[2].record.get(), &cmo_permanent_strings_eng);
  // The bundle's own row and three members fill rows 0 to 3, so row 4 must be the terminator.
  EXPECT_EQ(fighter_alt_file_table[4].record.get(), nullptr);
}

TEST(BundlePack, MembersStartAtSectorBoundariesAfterTheDirectory) {
  std::vector<BundleMember> members = {
      {"a.sec", BUNDLE_KIND_ART, std::vector<u8>(0x2000, 1)},
      {"empty.rvb", BUNDLE_KIND_SCRIPT, {}},
      {"b.sec", BUNDLE_KIND_ANIM, std::vector<u8>(0x1234, 2)},
  };
  std::vector<u8> image;
  std::vector<BundleRow> rows;
  std::string error;
  ASSERT_TRUE(bundle_pack(members, image, rows, error)) << error;
  ASSERT_EQ(rows.size(), 3u);
  // The directory takes the space up to 0x800. The first member's 0x2000 bytes then end at 0x2800,
  // already a boundary, so no padding follows. The empty member takes no room, which is why it and
  // b.sec share the offset 0x2800.
  EXPECT_EQ(rows[0].offset, 0x800u);
  EXPECT_EQ(rows[1].offset, 0x2800u);
  EXPECT_EQ(rows[1].length, 0u);
  EXPECT_EQ(rows[2].offset, 0x2800u);
  // The file ends with the last member's last byte and is not padded out to a boundary.
  EXPECT_EQ(image.size(), 0x2800u + 0x1234u);
  // The members are filled with 1 and 2, so these two bytes show that the first member begins, and
  // the last one ends, where the rows say.
  EXPECT_EQ(image[0x800], 1);
  EXPECT_EQ(image[0x2800 + 0x1233], 2);

  std::vector<BundleRow> back;
  ASSERT_TRUE(bundle_read_directory(image, back, error)) << error;
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2].name, "b.sec");
  EXPECT_EQ(back[2].length, 0x1234u);

  // A directory that claims more than the file holds is refused.
  image.resize(0x2800 + 0x1000);
  // b.sec claims 0x1234 bytes from 0x2800 and only 0x1000 are left. The two members before it
  // still fit, so the error has to name b.sec and not merely the file.
  EXPECT_FALSE(bundle_read_directory(image, back, error));
  EXPECT_NE(error.find("b.sec"), std::string::npos) << error;
}

TEST(BundlePack, RefusesBadMembers) {
  struct Case {
    BundleMember member;
    const char* message;
  };
  // Each member is packed alone and has one fault, and the message is looked for as a part of the
  // error. The stem of the long name is exactly 31 characters; the four of ".sec" take it to 35,
  // so the limit counts the extension.
  const Case cases[] = {
      {{"", BUNDLE_KIND_ART, {}}, "empty name"},
      {{"dir/a.sec", BUNDLE_KIND_ART, {}}, "plain file name"},
      {{"a.sec", 4, {}}, "kind 4"},
      {{"a_name_that_is_far_too_long_for.sec", BUNDLE_KIND_ART, {}}, "at most 31"},
  };
  for (const Case& c : cases) {
    std::vector<u8> image;
    std::vector<BundleRow> rows;
    std::string error;
    EXPECT_FALSE(bundle_pack({c.member}, image, rows, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  std::vector<u8> image;
  std::vector<BundleRow> rows;
  std::string error;
  // A repeated name is a fault between members, so it takes a list of two and cannot be a row of
  // the table above.
  EXPECT_FALSE(bundle_pack({{"a.sec", 1, {}}, {"a.sec", 1, {}}}, image, rows, error));
  EXPECT_NE(error.find("twice"), std::string::npos) << error;
}

TEST(BundleManifest, ParsesBundlesAndMembers) {
  Manifest m;
  std::string error;
  // One text covers a comment, a blank line, indented and unindented members, and members with and
  // without a source. Where the third word is left out, the source is the member's own name, as
  // for s.rvb.
  ASSERT_TRUE(manifest_parse(
      "# c\nbundle x.ssf\n  art a.sec src/a.bin\nscript s.rvb\n\nbundle y.ssf\nanim a50.sec\n", "m",
      m, error))
      << error;
  ASSERT_EQ(m.bundles.size(), 2u);
  ASSERT_EQ(m.bundles[0].members.size(), 2u);
  EXPECT_EQ(m.bundles[0].members[0].source, "src/a.bin");
  EXPECT_EQ(m.bundles[0].members[1].source, "s.rvb");
  EXPECT_EQ(m.bundles[0].members[1].kind, u32(BUNDLE_KIND_SCRIPT));
  EXPECT_EQ(m.bundles[1].members[0].kind, u32(BUNDLE_KIND_ANIM));

  // The carriage return must be dropped with the line end, or the source would be "a.sec\r". The
  // manifest is used again on purpose: its first member had the source "src/a.bin", so reading
  // "a.sec" here shows that a parse replaces the old contents.
  ASSERT_TRUE(manifest_parse("bundle x.ssf\r\nart a.sec\r\n", "m", m, error)) << error;
  EXPECT_EQ(m.bundles[0].members[0].source, "a.sec");
}

TEST(BundleManifest, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Lines count from 1, and "m" is the name handed to the parser. A file may be listed in two
  // bundles, as the fixture's strings are; what is refused in the a.sec case across two bundles is
  // that its second listing changes the kind from art to anim.
  const Case cases[] = {
      {"art a.sec\n", "m:1: member listed before"},
      {"bundle x.ssf\nsound a.sec\n", "m:2: unknown word \"sound\""},
      {"bundle x.bin\n", "m:1: bundle name \"x.bin\" must end in .ssf"},
      {"bundle x.ssf\nart a.sec ../../etc/passwd\n",
       "m:2: source \"../../etc/passwd\" must not leave"},
      {"bundle x.ssf\nart a.sec /etc/passwd\n", "m:2: source \"/etc/passwd\" must be relative"},
      {"bundle x.ssf\nart a.sec\nart a.sec\n", "m:3: \"a.sec\" is already a member"},
      {"bundle x.ssf\nart a.sec\nbundle y.ssf\nanim a.sec\n",
       "m:4: \"a.sec\" was listed on line 2"},
      {"bundle x.ssf\nbundle x.ssf\n", "m:2: bundle \"x.ssf\" is listed twice"},
      {"bundle x.ssf\nart a.sec b c\n", "m:2: expected"},
      // Input bytes that are not printable are escaped, never passed on.
      {"bundle x.ssf\n\x1b[2J\xff \n", "m:2: unknown word \"\\x1b[2J\\xff\""},
  };
  for (const Case& c : cases) {
    Manifest m;
    std::string error;
    EXPECT_FALSE(manifest_parse(c.text, "m", m, error)) << c.text;
    // rfind with position 0 can match only at the start, so the error must begin with the name and
    // line; more text may follow.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

TEST(BundleTables, WritesOneRecordPerFileAndRefusesClashingNames) {
  Manifest m;
  std::string error, header, source;
  ASSERT_TRUE(manifest_parse("bundle x.ssf\nart a.sec\nscript a.rvb\n", "m", m, error)) << error;
  // The rows are written by hand in place of a packing run: one inner list for each bundle of the
  // manifest, in the same order, each row giving name, kind, offset and length.
  std::vector<std::vector<BundleRow>> rows = {{{"a.sec", 1, 0x800, 5}, {"a.rvb", 3, 0x1000, 7}}};
  ASSERT_TRUE(bundle_write_tables(m, rows, "t.h", "t", header, source, error)) << error;
  EXPECT_NE(header.find("extern rv_file_info sec_a;"), std::string::npos);
  // Four rows: the bundle's own, two members and the terminator.
  EXPECT_NE(header.find("extern rv_file_table x_file_table[4];"), std::string::npos);
  // The two files share the stem "a" and can live together because the prefix comes from the kind:
  // sec_ for the art, cmo_ for the script.
  EXPECT_NE(source.find("rv_file_info cmo_a = {\"a.rvb\", x_file_table, 3};"), std::string::npos)
      << source;
  EXPECT_NE(source.find("{&sec_a, 0x800, 0x5},"), std::string::npos) << source;

  // "a.sec" and "a.tpl" are both art: both would be sec_a.
  ASSERT_TRUE(manifest_parse("bundle x.ssf\nart a.sec\nart a.tpl\n", "m", m, error)) << error;
  rows = {{{"a.sec", 1, 0x800, 5}, {"a.tpl", 1, 0x1000, 7}}};
  // The manifest parser accepts this text, since the file names differ. The clash appears only
  // once the extensions are dropped, so the table writer has to find it.
  EXPECT_FALSE(bundle_write_tables(m, rows, "t.h", "t", header, source, error));
  EXPECT_NE(error.find("would both be named sec_a"), std::string::npos) << error;
}

TEST(BundleTables, IdentifiersFollowTheNamingRule) {
  // The kind picks the prefix, and art and animation share sec_. Only the last extension is
  // dropped; other characters that an identifier cannot hold become underscores, so
  // "odd-name.v2.sec" gives sec_odd_name_v2.
  EXPECT_EQ(bundle_record_identifier("sysart.sec", BUNDLE_KIND_ART), "sec_sysart");
  EXPECT_EQ(bundle_record_identifier("walk_50.sec", BUNDLE_KIND_ANIM), "sec_walk_50");
  EXPECT_EQ(bundle_record_identifier("permanent_strings_eng.rvb", BUNDLE_KIND_SCRIPT),
            "cmo_permanent_strings_eng");
  EXPECT_EQ(bundle_record_identifier("gameart.ssf", BUNDLE_KIND_BUNDLE), "ssf_gameart");
  EXPECT_EQ(bundle_record_identifier("odd-name.v2.sec", BUNDLE_KIND_ART), "sec_odd_name_v2");
  // A table's name carries its mark at the end, so it cannot be confused with the bundle's own
  // record, which has ssf_ in front.
  EXPECT_EQ(bundle_table_identifier("misc_anims_list.ssf"), "misc_anims_list_file_table");
}

}  // namespace
