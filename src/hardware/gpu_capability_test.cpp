/*
 * Runs the detection on an imitation of the sysfs folder and a small PCI ID list, both in a
 * temporary folder, then checks the name rules and the JSON form without files. The log is
 * captured around the detection because the empty result alone does not show whether it failed or
 * found nothing. A success must therefore log nothing, and a failure exactly one warning.
 */
#include "hardware/gpu_capability.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace tavro::hardware {
namespace {

using testing_support::TempDir;
using testing_support::write_text;

// A small PCI ID list in the format of Debian's pci.ids.
constexpr const char* ids_list =
    "# vendor, then its devices indented by a tab\n"
    "1234  Hyper Systems\n"
    "\t1111  HyPeR-v Video\n"
    "15ad  VMware\n"
    "\t0405  SVGA II Adapter\n"
    "10de  NVIDIA Corporation\n"
    "\t2684  AD102 [GeForce RTX 4090]\n"
    "8086  Intel Corporation\n"
    "\t7d55  Meteor Lake-P [Intel Graphics]\n"
    "\t1533  I210 Gigabit Network Connection\n"
    "1b36  Red Hat, Inc.\n"
    "\t0100  QXL paravirtual graphic card\n"
    "C 03  Display controller\n"
    "\t00  VGA compatible controller\n";

// The texts of the sysfs files without their newline, which the test adds. The first two digits of
// the class after "0x" are the base class that the listing selects by.
struct Device {
  const char* address;
  const char* device_class;
  const char* vendor;
  const char* device;
};

// `name` becomes the end of the test's name, so it must be unique in the table and made of
// letters, digits and underscores.
struct Case {
  const char* name;
  std::vector<Device> devices;
  WindowsGpuCapability expected;
};

class GpuDetection : public testing::TestWithParam<Case> {};

// Builds one folder per device, named by its address, with the three files the listing reads. The
// folders are made in the order of the table, which need not be that of the addresses.
TEST_P(GpuDetection, ListsTheDisplayControllersAndJudgesThem) {
  const Case& c = GetParam();
  TempDir dir;
  write_text(dir / "pci.ids", ids_list);
  // Made even for a case without devices, because a missing folder is an error and not an empty
  // list.
  std::filesystem::create_directory(dir / "devices");
  for (const auto& device : c.devices) {
    const auto folder = dir / "devices" / device.address;
    std::filesystem::create_directory(folder);
    write_text(folder / "class", std::string(device.device_class) + "\n");
    write_text(folder / "vendor", std::string(device.vendor) + "\n");
    write_text(folder / "device", std::string(device.device) + "\n");
  }
  testing_support::LogCapture log;
  const WindowsGpuCapability found = gpu_vm_detection({.pci_devices = dir / "devices", .pci_ids = dir / "pci.ids"});
  EXPECT_EQ(found.adapter_names, c.expected.adapter_names);
  EXPECT_EQ(found.available, c.expected.available);
  // Shows that an empty list in the table means no display devices and not a failure that was
  // logged.
  EXPECT_TRUE(log.messages("tavrodesktop_lib::hardware").empty());
}

// Classes 0x030000, 0x030200 and 0x038000 all shift down to 0x03 and count, while 0x060000 and
// 0x020000 give 6 and 2 and are skipped. "paravirtual" is judged virtual for the "virtual" inside
// it. In the address case 0000:02:00.0 comes first in the table but last in the result. An id the
// list lacks still yields a name, and as that name holds no marker the adapter counts as real.
INSTANTIATE_TEST_SUITE_P(
    Table, GpuDetection,
    testing::Values(
        Case{"none", {}, {false, {}}},
        Case{"a_real_adapter", {{"0000:00:02.0", "0x030000", "0x8086", "0x7d55"}},
             {true, {"Intel Corporation Meteor Lake-P [Intel Graphics]"}}},
        Case{"hyper_v_marker_in_mixed_case", {{"0000:00:08.0", "0x030000", "0x1234", "0x1111"}},
             {false, {"Hyper Systems HyPeR-v Video"}}},
        Case{"vmware_then_a_real_adapter",
             {{"0000:00:0f.0", "0x030000", "0x15ad", "0x0405"}, {"0000:01:00.0", "0x030200", "0x10de", "0x2684"}},
             {true, {"VMware SVGA II Adapter", "NVIDIA Corporation AD102 [GeForce RTX 4090]"}}},
        Case{"only_virtual_adapters",
             {{"0000:00:0f.0", "0x030000", "0x15ad", "0x0405"}, {"0000:00:10.0", "0x038000", "0x1234", "0x1111"}},
             {false, {"VMware SVGA II Adapter", "Hyper Systems HyPeR-v Video"}}},
        Case{"duplicates_are_both_listed",
             {{"0000:01:00.0", "0x030000", "0x10de", "0x2684"}, {"0000:02:00.0", "0x030000", "0x10de", "0x2684"}},
             {true, {"NVIDIA Corporation AD102 [GeForce RTX 4090]", "NVIDIA Corporation AD102 [GeForce RTX 4090]"}}},
        Case{"non_display_devices_are_skipped",
             {{"0000:00:00.0", "0x060000", "0x10de", "0x2684"}, {"0000:00:19.0", "0x020000", "0x8086", "0x1533"},
              {"0000:00:02.0", "0x030000", "0x8086", "0x7d55"}},
             {true, {"Intel Corporation Meteor Lake-P [Intel Graphics]"}}},
        Case{"a_marker_inside_a_longer_word",
             {{"0000:00:02.0", "0x030000", "0x1b36", "0x0100"}},
             {false, {"Red Hat, Inc. QXL paravirtual graphic card"}}},
        Case{"in_the_order_of_their_addresses",
             {{"0000:02:00.0", "0x030000", "0x10de", "0x2684"}, {"0000:00:02.0", "0x030000", "0x8086", "0x7d55"}},
             {true, {"Intel Corporation Meteor Lake-P [Intel Graphics]", "NVIDIA Corporation AD102 [GeForce RTX 4090]"}}},
        Case{"ids_the_list_lacks_keep_libpcis_wording",
             {{"0000:03:00.0", "0x030000", "0x10de", "0x9999"}},
             {true, {"NVIDIA Corporation Device 9999"}}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(GpuDetectionFailure, AFolderThatCannotBeReadIsTheWarnLineAndTheEmptyResult) {
  TempDir dir;
  write_text(dir / "pci.ids", ids_list);
  // The device folder stays empty, so the second row fails at "class", the first file read for a
  // device.
  std::filesystem::create_directories(dir / "devices" / "0000:00:02.0");
  // Hides the Case of the table above within this test.
  struct Case {
    const char* name;
    std::filesystem::path devices;
    std::string error;
  } cases[] = {
      {"missing_folder", dir / "missing", (dir / "missing").string() + ": No such file or directory (os error 2)"},
      {"device_without_class", dir / "devices",
       (dir / "devices" / "0000:00:02.0" / "class").string() + ": No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    // A capture for each row, so that the count of one record below covers this row alone.
    testing_support::LogCapture log;
    const WindowsGpuCapability found = gpu_vm_detection({.pci_devices = c.devices, .pci_ids = dir / "pci.ids"});
    EXPECT_FALSE(found.available) << c.name;
    EXPECT_TRUE(found.adapter_names.empty()) << c.name;
    // All records are taken, not just those of one target, so that a stray line under another
    // target would be counted too.
    const auto records = log.records();
    // Ends the test when there is no record, since records[0] is read next.
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_EQ(records[0].level, shell::log::Level::Warn) << c.name;
    EXPECT_EQ(records[0].target, "tavrodesktop_lib::hardware") << c.name;
    EXPECT_EQ(records[0].message, "windows gpu detection failed: " + c.error) << c.name;
  }
}

// libpci reports a list it cannot parse through its error callback, which PciNames turns into an
// ordinary error. The test needs a display device, because without one the detection returns
// before it looks up a name.
TEST(GpuDetectionFailure, AnIdListThatCannotBeParsedIsTheWarnLineNotAnExit) {
  TempDir dir;
  // The three tabs put the second line deeper than a vendor's devices and their subsystems go,
  // which is what makes the list unreadable for libpci.
  write_text(dir / "pci.ids", "10de  NVIDIA Corporation\n\t\t\t2684  too deep\n");
  const auto folder = dir / "devices" / "0000:01:00.0";
  std::filesystem::create_directories(folder);
  write_text(folder / "class", "0x030000\n");
  write_text(folder / "vendor", "0x10de\n");
  write_text(folder / "device", "0x2684\n");
  testing_support::LogCapture log;
  const WindowsGpuCapability found = gpu_vm_detection({.pci_devices = dir / "devices", .pci_ids = dir / "pci.ids"});
  EXPECT_FALSE(found.available);
  EXPECT_TRUE(found.adapter_names.empty());
  const auto messages = log.messages("tavrodesktop_lib::hardware");
  ASSERT_EQ(messages.size(), 1u);
  // Only the prefix and the path of the list are checked, as the rest of the message is libpci's
  // own wording.
  EXPECT_TRUE(messages[0].starts_with("windows gpu detection failed: ")) << messages[0];
  EXPECT_NE(messages[0].find((dir / "pci.ids").string()), std::string::npos) << messages[0];
}

// A marker may be part of a longer word, as "remote" is in "Remotely", but it must match character
// for character: "Hyper V Video" has no hyphen and so is not virtual. The \xC4\xB0 row shows that
// letters outside ASCII are left as they are, so "virtual" is not found there.
TEST(VirtualAdapterMarkers, CountAnywhereInTheNameWithOnlyAsciiFolded) {
  struct Case {
    const char* name;
    bool is_virtual;
  } cases[] = {
      {"Microsoft Basic Display Adapter", true},
      {"Microsoft Remote Display Adapter", true},
      {"Remotely Driven GPU", true},
      {"Virtual Desktop Monitor", true},
      {"VMWARE SVGA 3D", true},
      {"Parallels Display Adapter (WDDM)", true},
      {"Microsoft Hyper-V Video", true},
      {"Citrix Indirect Display Adapter", true},
      {"Mirage2 Driver", true},
      {"DameWare Mirage Driver", true},
      {"NVIDIA GeForce RTX 4090", false},
      {"V\xC4\xB0RTUAL Adapter", false},  // a capital I with a dot is not folded
      {"Hyper V Video", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_virtual_adapter(c.name), c.is_virtual) << c.name;
  // Fails when the number of markers changes, which calls for a look at the rows above.
  EXPECT_EQ(virtual_adapter_markers.size(), 8u);
}

// U+00A0 counts as white space, so a name made only of it and spaces is dropped like an empty one.
// The virtual adapter stays in the list, and the real one after it makes the result available.
TEST(GpuCapabilityOfNames, TrimsDropsBlanksAndKeepsOrder) {
  const WindowsGpuCapability found = gpu_capability_of({"  VMware SVGA 3D\t", "", " \u00A0 ", "\tIntel Arc A770 \r"});
  EXPECT_EQ(found.adapter_names, (std::vector<std::string>{"VMware SVGA 3D", "Intel Arc A770"}));
  EXPECT_TRUE(found.available);
}

// Compares whole texts, so the order of the keys, the lack of spaces and the escaping of quotes
// are all fixed.
TEST(WriteWindowsGpuCapability, HasItsTwoKeysInOrder) {
  EXPECT_EQ(write_windows_gpu_capability({}), R"({"available":false,"adapterNames":[]})");
  EXPECT_EQ(write_windows_gpu_capability({true, {"A \"quoted\" GPU", "B"}}),
            R"({"available":true,"adapterNames":["A \"quoted\" GPU","B"]})");
}

}  // namespace
}  // namespace tavro::hardware
