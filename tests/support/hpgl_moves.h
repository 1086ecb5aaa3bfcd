// The pen moves of plain HP-GL as hp2xx writes it back (-m hpgl): PU and PD
// with coordinate pairs, one segment per pair.
#pragma once

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace hpgl {

struct Move {
  bool down;
  double x0, y0, x1, y1;
};

inline std::vector<Move> ReadMoves(const std::string& text) {
  std::vector<Move> moves;
  double x = 0, y = 0;
  std::stringstream in(text);
  for (std::string cmd; std::getline(in, cmd, ';');) {
    while (!cmd.empty() && std::isspace(static_cast<unsigned char>(cmd[0]))) cmd.erase(0, 1);
    if (cmd.size() < 2 || (cmd.compare(0, 2, "PU") != 0 && cmd.compare(0, 2, "PD") != 0)) continue;
    const bool down = cmd[1] == 'D';
    std::stringstream nums(cmd.substr(2));
    double nx, ny;
    char comma;
    while (nums >> nx >> comma >> ny) {
      moves.push_back({down, x, y, nx, ny});
      x = nx, y = ny;
      nums >> comma;
    }
  }
  return moves;
}

}  // namespace hpgl
