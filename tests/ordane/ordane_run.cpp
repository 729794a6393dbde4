/*
 * Builds command lines that run the tool at ORDANE_PATH through RunCommand and collects its exit
 * status, standard output and standard error, the last through a file in a scratch folder.
 * StartOrdane forks and execs the tool directly instead, and Lines parses JSON-lines output into
 * one value per line.
 */
#include "ordane_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "process.h"
#include "temp_dir.h"

namespace ordane_test {

std::string Quote(const std::string& s) {
    std::string q = "'";
    // Each single quote becomes '\'' (close, escaped quote, reopen), so it's yields 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Result Ordane(const std::string& args, std::string* err, const std::string& prefix) {
    TempDir scratch;
    std::string errFile = scratch.File("stderr");
    Result r;
    // Standard error goes to a file in the scratch folder and is read back once the command has
    // returned.
    r.out = RunCommand(prefix + Quote(ORDANE_PATH) + " " + args + " 2>" + Quote(errFile), &r.status);
    std::ifstream in(errFile);
    r.err = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (err) *err = r.err;
    return r;
}

pid_t StartOrdane(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv{const_cast<char*>(ORDANE_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(ORDANE_PATH, argv.data());
        // Reached only when execv fails; _exit leaves the copied parent state, such as its stdio
        // buffers, unflushed.
        _exit(127);
    }
    return pid;
}

std::vector<Json> Lines(const std::string& out) {
    std::vector<Json> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(Json::parse(line));
    return lines;
}

}  // namespace ordane_test
