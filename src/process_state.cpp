#include "process_state.h"

namespace rodheat {
namespace {

ProcessState state;

}  // namespace

ProcessState& Process() { return state; }

}  // namespace rodheat
