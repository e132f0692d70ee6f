// The record library: units, free-format and fixed-field statements, name fields.
#pragma once

#include "fieldread.h"
#include "fieldwrite.h"
#include "freeread.h"
#include "freewrite.h"
#include "layouts.h"
#include "units.h"
