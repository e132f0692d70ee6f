// The record library: units, free-format and fixed-field statements, name fields.
#pragma once

#include "gridio/fieldread.h"
#include "gridio/fieldwrite.h"
#include "gridio/freeread.h"
#include "gridio/freewrite.h"
#include "gridio/layouts.h"
#include "gridio/units.h"
