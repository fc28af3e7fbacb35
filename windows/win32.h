// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that includes <windows.h>, with the settings every Windows source shares.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
