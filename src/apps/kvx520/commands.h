// The subcommands of the kvx520 tool. Each takes the arguments after its name and returns
// the process exit status.
#pragma once

#include <string>
#include <vector>

namespace kvx::apps {

int printCommand(const std::vector<std::string>& args);
int decodeCommand(const std::vector<std::string>& args);
int printerSimCommand(const std::vector<std::string>& args);
int queueCommand(const std::vector<std::string>& args);
int cancelCommand(const std::vector<std::string>& args);
int printerCommand(const std::vector<std::string>& args);
int preferencesCommand(const std::vector<std::string>& args);
int propertiesCommand(const std::vector<std::string>& args);
int logonCommand(const std::vector<std::string>& args);

}  // namespace kvx::apps
