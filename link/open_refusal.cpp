/*
 * Maps a refusal to a fixed Russian phrase through a single switch, keeping no state. The views
 * point at string literals, so a caller may hold one for as long as the program runs.
 */
#include "link/serial_port.h"

namespace zorit {

std::string_view DescribeOpenRefusal(OpenRefusal refusal) {
  // There is no default label, so a compiler that checks enum switches can report an enumerator
  // added without a phrase.
  switch (refusal) {
    case OpenRefusal::None:
      return "";
    case OpenRefusal::Missing:
      return "порт не найден";
    case OpenRefusal::Busy:
      return "порт занят другой программой";
    case OpenRefusal::NoPermission:
      return "нет прав на доступ к порту";
    case OpenRefusal::NotASerialPort:
      return "это не последовательный порт";
    case OpenRefusal::ControllingTerminal:
      return "это терминал, из которого запущена программа, а не последовательный порт";
    case OpenRefusal::PtyMultiplexer:
      return "это мультиплексор псевдотерминалов (/dev/ptmx), а не последовательный порт";
    case OpenRefusal::OtherDevice:
      return "под этим именем теперь другое устройство";
    case OpenRefusal::NoAnswer:
      return "порт открыт, но устройство не ответило на чтение";
    case OpenRefusal::SettingsRefused:
      return "порт не принял настройки линии (115200 8N1)";
    case OpenRefusal::TimeoutsRefused:
      return "порт не принял тайм-ауты чтения";
    case OpenRefusal::Failed:
      return "не удалось открыть порт";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "не удалось открыть порт";
}

}  // namespace zorit
