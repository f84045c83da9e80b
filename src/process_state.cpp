/*
 * Holds the one process-wide record; both accessors return references into it.
 */
#include "process_state.h"

namespace rodheat {
namespace {

ProcessState state;

}  // namespace

ProcessState& Process() { return state; }

FileOperations& SystemFiles() { return state.systemFiles; }

}  // namespace rodheat
