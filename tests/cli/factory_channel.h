#pragma once
// What the zorit run tables of both platforms share: the simulated device's
// channel 1 as zorit shows it, and the placeholders of a run's arguments.

#include <string>
#include <utility>

namespace zorit::cli::testing {

// The simulated device's channel 1 as it leaves the works, with a comma.
inline const std::string kChannel1Table =
    "Тип канала\t1\n"
    "Период изм., сек\t1\n"
    "Верхний порог 2\t02,0\n"
    "Верхний порог 1\t01,0\n"
    "Ниж. порог 1\t00,0\n"
    "Ниж. порог 2\t00,0\n"
    "Тип термокомп.\t1\n"
    "Время нагрева, мс\t250\n"
    "Кал. конц.\t02,5\n"
    "Кал. конц. 2\t04,4\n"
    "Название\tCH4\n"
    "Округление\t00,05\n"
    "АЦП кал. нуля\t620\n"
    "АЦП кал. знач.\t1180\n"
    "АЦП кал. знач.2\t1610\n";

// arg with {port} and {file} replaced by this run's port and file.
inline std::string Substituted(std::string arg, const std::string& port, const std::string& file) {
  for (const auto& [from, to] : {std::pair{std::string("{port}"), port}, {"{file}", file}}) {
    const auto at = arg.find(from);
    if (at != std::string::npos) arg.replace(at, from.size(), to);
  }
  return arg;
}

}  // namespace zorit::cli::testing
