// SPDX-License-Identifier: GPL-3.0-or-later
// The front end's one include of <windows.h>, with the settings all its sources share. (Only
// the core's file calls, a layer below, include <windows.h> themselves.)
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
