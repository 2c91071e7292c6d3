// Linked into the simulated build of the panel: one strip is plugged in
// before main() runs, its model taken from ONDRIX_SIM_MODEL.
#include "ondrixsim.h"

namespace {
const bool attached = (ondrixsim::attachFromEnvironment(), true);
}
