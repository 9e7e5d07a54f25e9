#pragma once
// Frame utilities shared by the frame and the game: text helpers, the machine id the requests
// carry, the platform launcher's paths, the wealth title of an amount of silver, and the
// screenshot (the last frame shown in the main window, written as a JPEG file).
//
// Index: text - machine id - launcher paths - sound - wealth - screenshots.

#include <cstdint>
#include <string>

#include "host/Win32Types.h"

// ---- text ------------------------------------------------------------------------------------
// Removes leading and trailing ' ' in place; returns text.
char* TrimSpaces(char* text);
std::string& TrimSpaces(std::string& text);
// Splits in place at '|' (GBK characters walked: a trail byte 0x7C splits nothing) into at most
// maximum fields; after the maximum-th field, *rest points behind its '|' (else null). A null
// text or a maximum below 1 gives 0. An empty text is one empty field.
int SplitByBar(char* text, char** fields, int maximum, char** rest);
// "R G B" in decimal to a COLORREF; one number sets all three, two numbers give blue = green;
// each part taken & 0xFF. An empty (or null) text gives the default.
host::COLORREF ParseRgbColor(const char* text, host::COLORREF defaultColour);
std::string IntToText(int value);

// ---- machine id ------------------------------------------------------------------------------
// Fills out (at least 32 bytes) with the machine id: the hexadecimal text of the adapters'
// addresses (31 characters), else UniqueID of the launcher settings, else a new random id that
// is written back there.
void GetMachineUniqueId(char* out);
// Where the adapters' addresses come from (GetMacAddresses by default); tests install a fake.
using MacAddressSource = int (*)(uint8_t* destination, int capacity);
MacAddressSource SetMacAddressSource(MacAddressSource source);

// ---- launcher paths --------------------------------------------------------------------------
// The launcher settings: "<system directory>/wvtn.ini".
std::string GetLauncherIniPath();
// ExePath of [SYSTEM] (at most 259 bytes), empty when absent.
std::string GetLauncherExePath();
// Drive and folder of the launcher program with a trailing separator; empty when the launcher
// is not known, so every path built on it is absent rather than relative to the working folder.
std::string GetPlatformRootDir();
// "<root>Share\advert\domain.dat", empty without a root.
std::string GetAdvertDomainFile();

// ---- sound -----------------------------------------------------------------------------------
// The program has no "sound" resources: 0, nothing played.
int PlaySoundResource(int id, int flags);

// ---- wealth ----------------------------------------------------------------------------------
// The title of the first bound the silver reaches; out holds at least 16 bytes.
void GetWealthTitle(int silver, char* out);
std::string GetWealthTitle(int silver);

// ---- screenshots -----------------------------------------------------------------------------
// One 5-bit channel of a 16-bit pixel to 8 bits: 0 -> 0, 1 -> 16, 2..30 -> 8v + 8, 31 -> 255.
uint8_t Expand5BitChannel(unsigned v);
// A 16-bit pixel (red at bit 10, green at 5, blue at 0) to red, green, blue.
void Convert555ToRgb(uint16_t pixel, uint8_t* rgb);
// The last frame presented to the application's main window, as a JPEG file. 0 without a frame
// (nothing is written) or when the file could not be written.
int SaveDesktopJpeg(const char* path, int quality);
// Rows of red, green, blue bytes stored bottom-up (the first row is the bottom of the image).
// 0 for no pixels; a file that cannot be opened shows "JpegFile :\nCan't open %s\n" and gives 0;
// an encoder error gives 0. 1 when written.
int WriteRgbJpeg(const char* path, const uint8_t* pixels, int width, int height, int quality);
// The pixels of a presented frame (0xAARRGGBB values, rows top-down) written as SaveDesktopJpeg
// writes them: the image WriteRgbJpeg makes of the frame's red, green, blue rows, with the same
// box and answers, read by the encoder without a converted copy.
int SaveFrameAsJpeg(const uint32_t* pixels, int width, int height, const char* path, int quality);
