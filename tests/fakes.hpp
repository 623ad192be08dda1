// Link-time stand-ins for the platform in the tests: a recording port space, a virtual
// clock and a scripted keyboard. All three write to one transcript, so a test sees every
// port access, pause and key read in the order the program made them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fake {

// "out 202 07", "in 200 12", "delay 1", "key 67", "narrow 200 4", in order.
extern std::vector<std::string> transcript;
// How many of the transcript's pauses showed nothing (timing::delayUnshown).
extern int unshownPauses;

// Empties the transcript, resets the port space (every recording port reads 0xFF), sets the
// clock to 0, no keys typed, and gives the console and the card state their power-on values.
void Reset();

// The port space: the recording ports (fake_ports.cpp), or the simulated card in the tests
// that link it instead (fake_simcard.cpp). Reset calls this.
void ResetPorts();

// What a read of `port` returns from now on (recording ports only).
void SetPort(std::uint16_t port, std::uint8_t value);
// Whether ports::Narrow keeps the ports (recording ports only).
void SetNarrowGranted(bool granted);
// Has ports::Narrow answer through `narrow` (the host's own permission logic, in its tests)
// rather than SetNarrowGranted's way; nullptr goes back to that.
void SetNarrow(bool (*narrow)(std::uint16_t first, int count));
// Has the register accesses made through `read` and `write` (the host's own, in its tests),
// which write the transcript themselves; nullptr goes back to the recording ports'.
void SetAccess(std::uint8_t (*read)(std::uint16_t), void (*write)(std::uint16_t, std::uint8_t));

// The virtual clock, in microseconds.
std::uint64_t Now();

// A key typed at virtual time `micros`; the key becomes readable from then on. Keys are
// read in the order they were typed.
void TypeAt(std::uint64_t micros, int key);
// Keys typed at once, read as soon as the program looks.
void Type(const std::string& keys);

// The terminal's size as the silent screen reports it (80 x 50 after Reset), and the part
// of the console the program last said it draws on.
void SetTerminalSize(int columns, int rows);
int NeededRows();

// The characters of the console from (column, row) on, as CP437 bytes.
std::string ScreenText(int column, int row, int length);

// Formats a transcript line the way the fakes write them.
std::string Out(std::uint16_t port, std::uint8_t value);
std::string In(std::uint16_t port, std::uint8_t value);
std::string Delay(unsigned ms);
std::string Key(int code);

// A key code as a parameterised test's name says it: a letter or a digit itself, other
// characters by name ("Enter", "Space", "Esc", "Backspace", "At"), a key with no byte of its
// own "Special" and its low byte in hex ("Special41").
std::string KeyName(int code);
// What was typed, as such a name says it: letters and digits as they come, other keys by
// name, set apart by underscores ("3F1_Backspace_0_Enter").
std::string TypedName(const std::string& typed);

}  // namespace fake
