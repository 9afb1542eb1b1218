// The counter protocols, driven byte by byte, and the device model tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/Text.h"
#include "measure/DeviceSimulator.h"
#include "measure/MeasurementDevice.h"
#include "settings/VESKOptions.h"
#include "TestSupport.h"
#include "test_measure_events.h"

namespace vesk {
namespace {

using test::Recorder;

// Turns ints into raw chars, so values from 0x80 up end up in the input as single high bytes.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

struct TCase {
  const char* what;
  std::string input;
  std::vector<std::string> events;
};

// A fresh protocol per case, so buffers, sync and switch state never carry over between cases; the
// whole input goes in one Receive call, and sent bytes show up as "send" events in order with the
// others.
void RunCases(TMeasurementType type, const std::vector<TCase>& cases, double k = 1.0) {
  for (const auto& c : cases) {
    TMeasurementProtocol p;
    p.MeasurementType = type;
    p.KFactor = k;
    Recorder rec(p);
    p.Receive(c.input);
    EXPECT_EQ(rec.Events, c.events) << c.what;
  }
}

// The last run shows the scaling: the raw value 4 times K 2.5 gives position 10.
TEST(KavronProtocol, BinaryFrames) {
  RunCases(mtKavron, {
      {"largest positive", Bytes({0x80, 0x7F, 0x7F, 0x7F}), {"position 8355711"}},
      {"bit 7 of every data byte from the header", Bytes({0x87, 0x7F, 0x7F, 0x7F}), {"position -1"}},
      {"sign bit only", Bytes({0x84, 0x00, 0x00, 0x00}), {"position -8388608"}},
      {"bit 7 of the last byte", Bytes({0x81, 0x00, 0x00, 0x00}), {"position 128"}},
      {"header after one data byte", Bytes({0x80, 0x01, 0x80, 0x00, 0x00, 0x05}),
       {"error 2 No data sync", "position 5"}},
      {"header after two data bytes", Bytes({0x80, 0x01, 0x02, 0x80, 0x00, 0x00, 0x06}),
       {"error 2 No data sync", "position 6"}},
  });
  // Every value is scaled by the K factor.
  RunCases(mtKavron, {{"K factor", Bytes({0x80, 0x00, 0x00, 0x04}), {"position 10"}}}, 2.5);
}

// Five frames give three events: the repeated press and the release report nothing, and a press of
// the other switch reports that switch; with ChangeSwitch the numbers 1 and 2 trade places.
TEST(KavronProtocol, SwitchEdgesFireOncePerPress) {
  const std::string pressed1 = Bytes({0x88, 0, 0, 0}), released = Bytes({0x80, 0, 0, 0}),
                    pressed2 = Bytes({0x90, 0, 0, 0});
  for (bool swap : {false, true}) {
    TMeasurementProtocol p;
    p.ChangeSwitch = swap;
    Recorder rec(p);
    // Every frame also carries a position, which would bury the switch events.
    rec.PositionsToo = false;
    p.Receive(pressed1 + pressed1 + released + pressed1 + pressed2);
    std::vector<std::string> want = swap ? std::vector<std::string>{"switch 2", "switch 2", "switch 1"}
                                         : std::vector<std::string>{"switch 1", "switch 1", "switch 2"};
    EXPECT_EQ(rec.Events, want) << "ChangeSwitch " << swap;
    // Binary frames leave the protocol in the 24-bit format.
    EXPECT_EQ(p.DataFormat, tdfKAVRON_24bit);
  }
}

// Decimal lines read as value;switches, and hexadecimal lines as exactly eight hex digits plus one
// switch digit, so 8 or 10 characters fail; FFFFFFFF reads as -1.
TEST(KavronProtocol, TextLines) {
  RunCases(mtKavron, {
      {"decimal with CR LF", "12345;01\r\n", {"position 12345", "switch 2", "error 2 Data decode error"}},
      {"negative decimal, switch 1", "-123;10\r", {"position -123", "switch 1"}},
      {"decimal without switch characters", "42;\r", {"position 42"}},
      {"hexadecimal, both switches", "FFFFFFFF3\r", {"position -1", "switch 1", "switch 2"}},
      {"hexadecimal lower case", "0000000a0\r", {"position 10"}},
      {"eight characters", "FFFFFFFF\r", {"error 2 Data decode error"}},
      {"ten characters", "FFFFFFFF30\r", {"error 2 Data decode error"}},
      {"not hexadecimal", "FFFFFFFG3\r", {"error 2 Data decode error"}},
      {"not decimal", "12a;00\r", {"error 2 Data decode error"}},
      // The control byte counts, so the line no longer has nine characters.
      {"control byte", "0000000\x01" "1\r", {"error 2 Data error", "error 2 Data decode error"}},
  });
  // DataFormat follows the latest line: a decimal line sets the decimal format, and the next
  // hexadecimal line changes it to hex.
  TMeasurementProtocol p;
  Recorder rec(p);
  p.Receive("1;00\r");
  EXPECT_EQ(p.DataFormat, tdfKAVRON_DEC);
  p.Receive("000000011\r");
  EXPECT_EQ(p.DataFormat, tdfKAVRON_HEX);
  EXPECT_EQ(rec.Events, (std::vector<std::string>{"position 1", "position 1", "switch 1"}));
}

// 250 characters without a line end are held silently; the 251st raises one overflow error, which
// is also counted in Errors.
TEST(KavronProtocol, LongLineOverflowsAt251Characters) {
  TMeasurementProtocol p;
  Recorder rec(p);
  p.Receive(std::string(250, '1'));
  EXPECT_TRUE(rec.Events.empty());
  p.Receive("1");
  EXPECT_EQ(rec.Events, std::vector<std::string>{"error 2 Buffer overflow"});
  EXPECT_EQ(p.Errors, 1);
}

// Velmex reads characters 2 to 12 and negates them: in "X   1.5000000099" those are "   1.500000",
// giving -1.5. A line with nothing to read gives no event, and a bad number gives a format error.
TEST(LineProtocols, PositionsAndSwitches) {
  RunCases(mtVelmexAbs, {
      {"position line", " 12.345\r", {"position -12.345", "switch 1"}},
      {"characters 2 to 12 only", "X   1.5000000099\r", {"position -1.5", "switch 1"}},
      {"one character", "X\r", {}},
      {"not a number", "Xabc\r", {"error 2 Data format error"}},
  });
  // The sign counts even when spaces follow it, and the reading is negated: "-  12.5 mm" gives
  // 12.5 and "+0003.250" gives -3.25.
  RunCases(mtHeidenhain, {
      {"sign and digits up to the unit", "-  12.5 mm\r", {"position 12.5", "switch 1"}},
      {"plus", "+0003.250\n", {"position -3.25", "switch 1"}},
      {"empty line", "\r", {}},
      {"no digits", "+mm\r", {"error 2 Data format error"}},
  });
  // Only number characters are kept, so "a-1.25 b" becomes -1.25 and is negated to 1.25; two
  // decimal points make a format error.
  for (auto type : {mtInnsbruck, mtVandermoltAbs})
    RunCases(type, {
        {"only number characters are kept", "a-1.25 b\r", {"position 1.25", "switch 1"}},
        {"empty line", "xyz\r", {}},
        {"two points", "1.2.3\r", {"error 2 Data format error"}},
    });
  // With K 1000 the relative reading 0.75 becomes distance 750, followed by switch 2.
  RunCases(mtVandermoltRel, {{"distance then switch 2", "0.75\r", {"distance 750", "switch 2"}}}, 1000);
  // A reply needs its start byte and an R before the number; "  -000123" after the R gives 123
  // once negated.
  RunCases(mtIrionVossler, {
      {"reply", "\x02" "0001R  -000123\x03", {"position 123", "switch 1"}},
      {"without STX nothing happens", "R12\x03", {}},
      {"without R nothing happens", "\x02" "12\x03", {}},
      {"not a number", "\x02R1.5\x03", {"error 2 Data format error"}},
  });
  // IBRit readings are not negated, and a foot switch line reports switch 1.
  RunCases(mtIBRit, {
      {"counter line, not negated", "c1 12.5\r", {"position 12.5"}},
      {"foot switch", " ft \n", {"switch 1"}},
      {"one character", "F\r", {}},
  });
  // Lines are at most 30 characters long: the rest of a longer line is dropped.
  RunCases(mtInnsbruck, {{"long line", std::string(30, '1') + "99\r", {"position -1.11111111111111e+29", "switch 1"}}});
}

// IBRit answers a line containing "M D 1" by sending its setup string, while a counter line
// without a number is only counted in Errors.
TEST(LineProtocols, IBRitAnswersTheSetupRequestAndCountsBadNumbersSilently) {
  TMeasurementProtocol p;
  p.MeasurementType = mtIBRit;
  Recorder rec(p);
  p.Receive("xx M D 1\r");
  EXPECT_EQ(rec.Events, std::vector<std::string>{"send DAD 2\\rFTRG ON\\rDAP 1,ON\\r"});
  rec.Events.clear();
  p.Receive("C1 abc\r");
  EXPECT_TRUE(rec.Events.empty());
  EXPECT_EQ(p.Errors, 1);
}

// A reading that is no finite number (not once scaled by the K factor either) would become a
// ring width: it is a protocol error like any other bad line.
TEST(LineProtocols, ReadingsThatAreNoFiniteNumberAreErrors) {
  // Each line holds NaN, an infinity, or a value that overflows once scaled: 1e308 times K 1000,
  // or the 30-digit 9e29 times 1e280 for Vandermolt relative, which still fits the 30-character
  // line limit.
  const struct {
    TMeasurementType type;
    std::string line;
  } cases[] = {
      {mtVelmexAbs, "\x01 nan\r"},      {mtVelmexAbs, " inf\r"},      {mtVelmexAbs, " -infinity\r"},
      {mtVelmexAbs, " 1e308\r"},         {mtVandermoltRel, "9" + std::string(29, '0') + "\r"},
      {mtIBRit, "\x07" "C1 nan\r"},     {mtIBRit, "C1 -INF\r"},       {mtIBRit, "C1 1e308\r"},
  };
  for (const auto& c : cases) {
    TMeasurementProtocol p;
    p.MeasurementType = c.type;
    p.KFactor = c.type == mtVandermoltRel ? 1e280 : 1000;
    Recorder rec(p);
    p.Receive(c.line);
    // Exactly one error is counted per bad line.
    EXPECT_EQ(p.Errors, 1) << test::Escaped(c.line);
    // IBRit counts its unreadable counter lines without reporting them.
    const std::vector<std::string> reported =
        c.type == mtIBRit ? std::vector<std::string>{} : std::vector<std::string>{"error 2 Data format error"};
    EXPECT_EQ(rec.Events, reported) << test::Escaped(c.line);
    // The line after it reads as ever.
    rec.Events.clear();
    // A plain 2.5 must still give a reading, so a bad line does not stop later lines from being
    // parsed.
    p.Receive(c.type == mtIBRit ? "C1 2.5\r" : " 2.5\r");
    ASSERT_FALSE(rec.Events.empty()) << test::Escaped(c.line);
    // rfind with start 0 tests that the first event begins with the expected word.
    EXPECT_EQ(rec.Events[0].rfind(c.type == mtVandermoltRel ? "distance" : "position", 0), 0u) << rec.Events[0];
  }
}

// The simulator's script is outside input: a number the chosen counter cannot send is refused
// with the line named, and nothing is sent for it; the numbers at the ends of what it can send
// arrive at the program's parser as they were written.
TEST(DeviceSimulatorScript, NumbersTheCounterCannotSendAreRefused) {
  const struct {
    TSimFamily family;
    const char* number;
    const char* why;                     // nullptr: accepted
    TMeasurementType type = mtKavron;    // the program's parser of the family
    const char* event = nullptr;         // what it makes of an accepted reading
  } cases[] = {
      {sfKavronBinary, "8388607", nullptr, mtKavron, "position 8388607"},
      {sfKavronBinary, "-8388608", nullptr, mtKavron, "position -8388608"},
      {sfKavronBinary, "8388608", "this counter sends whole numbers from -8388608 to 8388607"},
      {sfKavronBinary, "1e19", "this counter sends whole numbers from -8388608 to 8388607"},
      {sfKavronBinary, "nan", "a finite number is needed"},
      {sfKavronDecimal, "-2147483648", nullptr, mtKavron, "position -2147483648"},
      {sfKavronDecimal, "2147483648", "this counter sends whole numbers from -2147483648 to 2147483647"},
      {sfKavronHex, "2147483647", nullptr, mtKavron, "position 2147483647"},
      {sfKavronHex, "-inf", "a finite number is needed"},
      {sfIrionVossler, "-1e18", nullptr, mtIrionVossler, "position 1e+18"},
      {sfIrionVossler, "1e19", "this counter sends whole numbers from -9223372036854775808 to 9223372036854775807"},
      {sfOrvek, "10000", "this counter sends whole numbers from 0 to 9999"},
      {sfStepper, "-1", "this counter sends whole numbers from 0 to 16777215"},
      {sfVelmex, "-12345.6789", nullptr, mtVelmexAbs, "position 12345.6789"},
      {sfVelmex, "123456.78901", "this counter sends decimal numbers of at most 11 characters"},
      {sfVelmex, "1e19", "this counter sends decimal numbers of at most 11 characters"},
      {sfHeidenhain, "-1234.5", nullptr, mtHeidenhain, "position 1234.5"},
      {sfHeidenhain, "1e25", "this counter sends decimal numbers of at most 29 characters"},
      {sfInnsbruck, "0.0001", nullptr, mtInnsbruck, "position -0.0001"},
      {sfInnsbruck, "0.00001", "this counter sends decimal numbers of at most 30 characters"},
      {sfVandermoltRel, "999999999999999", nullptr, mtVandermoltRel, "distance 999999999999999"},
      {sfVandermoltRel, "1e15", "this counter sends decimal numbers of at most 30 characters"},
      {sfIBRit, "nan", "a finite number is needed"},
      {sfIBRit, "-0.5", nullptr, mtIBRit, "position -0.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " on family " + std::to_string(c.family));
    std::string sent;
    TDeviceSimulator sim(
        c.family, [&](const std::string& b) { sent += b; }, [](int) { return std::string(); },
        [](const std::string&) {});
    const std::string command = std::string("position ") + c.number;
    const bool ok = sim.RunScript("# the reading\n" + command + "\n");
    // A refused number sends nothing, and "set" with the same number is refused as well.
    if (c.why) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(sim.Error(), "line 2: \"" + command + "\": " + c.why);
      EXPECT_EQ(sent, "");
      // The position used for requests is checked the same way.
      EXPECT_FALSE(sim.RunScript(std::string("set ") + c.number));
      continue;
    }
    // Accepted numbers are fed to the program's parser for that family: the first event must match
    // and no error may be counted, so the ends of each range survive the round trip; Velmex
    // -12345.6789 comes back negated as 12345.6789.
    ASSERT_TRUE(ok) << sim.Error();
    TMeasurementProtocol p;
    p.MeasurementType = c.type;
    Recorder rec(p);
    p.Receive(sent);
    ASSERT_FALSE(rec.Events.empty()) << test::Escaped(sent);
    EXPECT_EQ(rec.Events[0], c.event) << test::Escaped(sent);
    EXPECT_EQ(p.Errors, 0) << test::Escaped(sent);
  }
}

// Each reading is framed by two sends, one before its events and one after them; the other two
// control bytes give switches 2 and 3, each followed by a send, and a bad reading puts a format
// error between the two sends.
TEST(OrvekProtocol, HandshakeAndRings) {
  RunCases(mtOrvek, {
      {"reading 0250", "\x05" "0250",
       {"send \\x13\\x06", "ring 9750 250", "switch 1", "send \\x18\\x11"}},
      {"reading 0000", "\x05" "0000", {"send \\x13\\x06", "ring 0 0", "switch 1", "send \\x18\\x11"}},
      {"bell and delete", "\x07\x7f\r",
       {"send \\x13\\x11", "switch 2", "send \\x13\\x11", "switch 3", "send \\x13\\x11"}},
      {"bad reading", "\x05" "02x0", {"send \\x13\\x06", "error 2 Data format error", "send \\x18\\x11"}},
  });
  // K 10 scales both values: 9750 and 250 become 97500 and 2500.
  RunCases(mtOrvek, {{"K factor", "\x05" "0250", {"send \\x13\\x06", "ring 97500 2500", "switch 1", "send \\x18\\x11"}}}, 10);
}

// 23 models, indices 0 to 22; index 0 has no kind, baud or port settings but K 1000, while 23 and
// -1 are out of range and give zeros and "none".
TEST(DeviceModels, TablesAndTexts) {
  EXPECT_EQ(DeviceModels().size(), 23u);
  struct {
    int index, kind, baud;
    double k;
    const char* settings;
  } rows[] = {
      {1, 1, 1200, 10, "1200,8,N,1"},   {4, 1, 1200, 1.25, "1200,8,N,1"}, {8, 1, 1200, 1000.0 * 42 / 5400, "1200,8,N,1"},
      {11, 1, 1200, 5.126953125, "1200,8,N,1"}, {13, 2, 9600, 1000, "9600,8,N,2"},
      {14, 3, 9600, 10, "9600,8,N,1"},  {15, 4, 2400, 1000, "2400,7,E,2"}, {18, 7, 4800, 1000, "4800,7,E,1"},
      {20, 9, 1200, 1000, "1200,7,E,1"}, {21, 1, 1200, 2, "1200,8,N,1"},  {22, 10, 600, 10, "600,8,N,1"},
      {0, 0, 0, 1000, "none"},          {23, 0, 0, 0, "none"},          {-1, 0, 0, 0, "none"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(DeviceModelKind(r.index), r.kind) << r.index;
    EXPECT_EQ(DeviceModelBaudRate(r.index), r.baud) << r.index;
    EXPECT_DOUBLE_EQ(DeviceModelKFactor(r.index), r.k) << r.index;
    EXPECT_EQ(SerialSettingsText(r.index), r.settings) << r.index;
  }
  // The list is quoted, comma-separated texts beginning with "None"; factors are printed with
  // three decimals, so model 8's 1000 × 42 / 5400 = 7.7778 appears as 7.778.
  std::string list = DeviceModelListText();
  EXPECT_TRUE(starts_with(list, "\"None\",\"KAVRON 4 (500/5.0mm/x1) --> Factor:10.000\",")) << list;
  EXPECT_NE(list.find("\"KAVRON 4 (540/42.0mm/x10) --> Factor:7.778\""), std::string::npos);
  EXPECT_TRUE(iends_with(list, ",\"Orvek (600bps) --> Factor:10.000\""));
  // Kinds map to protocols; kind 10 is the Orvek counter of model 22.
  EXPECT_EQ(KindMeasurementType(10), mtOrvek);
  EXPECT_EQ(KindMeasurementType(9), mtVandermoltRel);
}

// A fake sysfs tree: a tty entry counts only if it has a device entry, and a type file of 0 marks
// a placeholder that is skipped, so tty3 and ttyS1 drop out and five ports remain.
TEST(SerialPorts, DiscoveryAndPortTexts) {
  namespace fs = std::filesystem;
  test::TTempDir dir;
  fs::path sys = fs::path(dir.Path()) / "sys";
  auto port = [&](const std::string& tty, const std::string& type = "") {
    fs::create_directories(sys / tty / "device");
    if (!type.empty()) std::ofstream(sys / tty / "type") << type << "\n";
  };
  port("ttyUSB0");
  fs::path usb = fs::path(dir.Path()) / "usbdev";
  fs::create_directories(usb / "iface" / "ttyUSB1");
  std::ofstream(usb / "product") << "FT232R USB UART\n";
  std::ofstream(usb / "manufacturer") << "FTDI\n";
  fs::create_directories(sys / "ttyUSB1");
  // ttyUSB1's device link points into a USB directory whose product and manufacturer files, two
  // levels up, make up the name checked below.
  fs::create_directory_symlink(usb / "iface" / "ttyUSB1", sys / "ttyUSB1" / "device");
  port("ttyS10", "4");
  port("ttyS1", "0");  // placeholder without a UART
  port("ttyS2", "4");
  port("ttyACM0");
  fs::create_directories(sys / "tty3");  // a virtual terminal, no device
  UpdateCOMPortList(sys.string(), "/dev");
  const auto& list = COMPortDataList();
  ASSERT_EQ(list.size(), 5u);
  std::vector<std::string> devices;
  for (const auto& e : list) devices.push_back(e.Device);
  // Serial ports come first, ordered by number (ttyS2 before ttyS10), then USB serial, then ACM.
  EXPECT_EQ(devices, (std::vector<std::string>{"/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0"}));
  EXPECT_EQ(list[3].Name, "FTDI FT232R USB UART (/dev/ttyUSB1)");
  // COM numbers follow the list order from 1, so the fourth entry is COM4; PortDeviceName uses the
  // same numbering and gives an empty name past the end.
  EXPECT_EQ(list[3].COMPort, "COM4");
  EXPECT_EQ(list[3].COMNumber, 4);
  EXPECT_EQ(list[4].Name, "USB modem (/dev/ttyACM0)");
  EXPECT_EQ(PortDeviceName(2), "/dev/ttyS10");
  EXPECT_EQ(PortDeviceName(6), "");

  std::string tail = ",\"COM1 Communications port (/dev/ttyS2)\"";
  // The first item is the none text for 0, "COMn" for n above 0, and is left out for -1; the auto
  // text and the ports follow.
  EXPECT_TRUE(starts_with(PortListText(0, "none", "auto", false), "\"none\",\"auto\"" + tail));
  EXPECT_TRUE(starts_with(PortListText(3, "none", "auto", false), "\"COM3\",\"auto\"" + tail));
  EXPECT_TRUE(starts_with(PortListText(-1, "none", "auto", false), tail));

  // The first run of digits wins ("a1b2" gives 1); text without digits gives the default.
  EXPECT_EQ(PortNumberFromText("COM12 USB", 0), 12);
  EXPECT_EQ(PortNumberFromText("port", 7), 7);
  EXPECT_EQ(PortNumberFromText("a1b2", 0), 1);
  // The list is global, so it is cleared for later tests.
  COMPortDataList().clear();
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// ConfigureFromSettings reads the global Measure settings and returns whether a device is
// configured; the port and button swap are copied even for counter 0. The settings are saved and
// restored around the test.
TEST(DeviceModels, ConfigurationFromTheMeasureSettings) {
  auto saved = Preferences().Measure;
  auto& m = Preferences().Measure;
  struct {
    int counter;
    bool changeButtons;
    bool device;
    TMeasurementType type;
    int baud;
    double k;
  } rows[] = {
      {0, false, false, mtKavron, 0, 1000},
      {3, true, true, mtKavron, 1200, 2.5},
      {15, false, true, mtHeidenhain, 2400, 1000},
      {22, false, true, mtOrvek, 600, 10},  // the 600 bps counter keeps its own rate
  };
  // Counter 0 gives no device but still takes the table's K 1000 and baud 0.
  for (const auto& r : rows) {
    m.CounterType = r.counter;
    m.COMPort = 4;
    m.ChangeButtons = r.changeButtons;
    TMeasurementDevice dev;
    EXPECT_EQ(ConfigureFromSettings(dev), r.device) << r.counter;
    EXPECT_EQ(dev.COMPort, 4);
    EXPECT_EQ(dev.ChangeSwitch, r.changeButtons);
    EXPECT_EQ(dev.MeasurementType, r.type) << r.counter;
    EXPECT_EQ(dev.BaudRate, r.baud) << r.counter;
    EXPECT_DOUBLE_EQ(dev.KFactor, r.k) << r.counter;
  }
  Preferences().Measure = saved;
}

}  // namespace
}  // namespace vesk
