// SPDX-License-Identifier: GPL-3.0-or-later
// Resource identifiers, shared by the resource scripts and the code (plain #defines, as the
// resource compiler reads them).
#pragma once

#define VORLANE_ICON 1
