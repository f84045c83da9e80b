// What the command line asks for. rodheat knows two arguments, as every
// GNU program does: --help and --version; every other argument is ignored,
// as it always has been.
#ifndef RODHEAT_ARGUMENTS_H
#define RODHEAT_ARGUMENTS_H

namespace rodheat {

enum class Request {
  kRun,      // the dialogue and the rows
  kHelp,     // --help: the usage on standard output (HelpText)
  kVersion,  // --version: the version and the licence (VersionText)
};

// The request of the first of argv[1] to argv[argc - 1] that is exactly
// "--help" or "--version", or kRun where there is none.
Request RequestOf(int argc, const char* const* argv);

}  // namespace rodheat

#endif
