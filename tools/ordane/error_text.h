// How the tool words an error on one line. The engine's reporter gives codes outside its message table the form
// "Ordane Error N.<CR> INFO>SUBCODE" (a message box's two lines); the codes the index engine and the disk layer
// raise get texts of their own here, in the form of the table's rows ("TEXT - INFO").
#pragma once

#include <exception>
#include <string>

namespace ordane {

// The error's message, with the tool's text for a code the engine's table does not list.
std::string ErrorMessage(const std::exception& e);
// text on one line: carriage returns and line feeds become single blanks.
std::string OneLine(std::string text);

}  // namespace ordane
