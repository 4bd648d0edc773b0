#include "port.hpp"

namespace ostrel::port {

int main(const std::vector<std::string>& args, Console& con) {
    (void)args;
    con.err("error: the port role is not available in this build yet\n");
    return 1;
}

}  // namespace ostrel::port
