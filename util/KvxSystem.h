#pragma once
// System facts and small integer helpers of the utility library: the Windows version flags the
// callers branch on, the current time, and two power-of-two functions.

#include <cstdint>

// Windows version flags (KvxGetOsVersion).
constexpr uint32_t kKvxOsWin32s = 0x1;
constexpr uint32_t kKvxOsWin95 = 0x2;
constexpr uint32_t kKvxOsWin98 = 0x4;
constexpr uint32_t kKvxOsWinMe = 0x8;
constexpr uint32_t kKvxOsNt4 = 0x10;
constexpr uint32_t kKvxOsWin2000 = 0x20;
constexpr uint32_t kKvxOsWinXp = 0x40;
constexpr uint32_t kKvxOsVista = 0x80;
constexpr uint32_t kKvxOsWin7 = 0x100;
constexpr uint32_t kKvxOsWin8 = 0x200;
constexpr uint32_t kKvxOsServer2003 = 0x400;
constexpr uint32_t kKvxOsServer2003R2 = 0x800;
constexpr uint32_t kKvxOsServer2008 = 0x1000;
constexpr uint32_t kKvxOsServer2008R2 = 0x2000;
constexpr uint32_t kKvxOsServer2012 = 0x4000;
constexpr uint32_t kKvxOsWin81 = 0x8000;
constexpr uint32_t kKvxOsWorkstation = 0x10000;
constexpr uint32_t kKvxOsWorkstationEx = 0x20000;
constexpr uint32_t kKvxOsServer = 0x40000;
constexpr uint32_t kKvxOsDomainController = 0x80000;
constexpr uint32_t kKvxOsServer2012R2 = 0x100000;
constexpr uint32_t kKvxOsWin10 = 0x200000;
constexpr uint32_t kKvxOsServer2016 = 0x400000;
constexpr uint32_t kKvxOsNtAbove10 = 0x10000000;

// What KvxGetOsVersion answers on this platform (see there).
constexpr uint32_t kKvxOsLinuxFlags = kKvxOsWorkstation | kKvxOsWorkstationEx | kKvxOsWin10;

// Fills *flags with the version flags and returns nonzero (0 with flags 0 when the version
// cannot be read). The system runs on Linux, which has no Windows release: it answers as a
// Windows 10 workstation (0x230000), the one release whose behaviour every caller's NT branch
// expects (the connect-time probe of the sockets is available, the product is a workstation).
// Computed once and cached for the process.
int KvxGetOsVersion(uint32_t* flags);

// The current time in seconds since 1970-01-01 UTC (32-bit).
int KvxNow();

// The number of halvings (arithmetic shift right) until a <= 1; 0 for a <= 1.
int KvxFloorLog2(int a);
// 1 shifted left n times (0x80000000 as an int for 31, 0 from 32 on); 1 for n <= 0.
int KvxPowerOfTwo(int n);
