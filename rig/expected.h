// The texts start-up, installation and removal print, as users read them,
// for the simulated PC and for DOS alike.
#pragma once

#include <string>

#include "rig/cp866.h"

namespace expected {

inline const std::string BannerSecondLine = rig::Cp866(u8"Наберите: VELKAR /h|/? для справки\r\n");
inline const std::string Usage = rig::Cp866(
    u8"  Запуск: VELKAR [option]\r\n"
    u8"\r\n"
    u8"  Options:\r\n"
    u8"    /H,/?                  : Данная подсказка\r\n"
    u8"    /D                     : Удалить VELKAR из памяти\r\n"
    u8"    /R[<shift>,[<sccode>]] : Сделать VELKAR резидентным \r\n"
    u8"    /Sname                 : Показать раздел name\r\n");
inline const std::string DosTooOld = rig::Cp866(u8"  Устаревшая версия DOS ( < 3.2 ).\r\n");
// VELKAR.COM alone, and alone on the line: on an older processor no banner.
inline const std::string NeedsA386 = rig::Cp866(u8"  Требуется процессор 80386 или новее.\r\n");
inline const std::string PathTooLong = rig::Cp866(u8"  Слишком длинное полное имя информационного файла.\r\n");
inline std::string InfoNotFound(const std::string& path) {
    return rig::Cp866(u8"  Информационный файл ") + path + rig::Cp866(u8" не найден.\r\n");
}
inline const std::string InfoNotValid = rig::Cp866(u8"  Неправильный информационный файл.\r\n");
inline const std::string WrongOption =
    rig::Cp866(u8"  Указан неправильный ключ. Наберите VELKAR /h для справки.\r\n");

inline const std::string AlreadyResident = rig::Cp866(u8"  VELKAR уже запущен.\r\n");
inline const std::string BadCombination = rig::Cp866(u8"  Некорректная скан-комбинация.\r\n");
inline std::string Installed(const std::string& modifier, const std::string& key) {
    return rig::Cp866(u8"  VELKAR стал резидентным. Для запуска нажмите ") + modifier + key + ".\r\n";
}
inline const std::string NotResident = rig::Cp866(u8"  VELKAR не запущен.\r\n");
inline const std::string CannotRemove = rig::Cp866(u8"  VELKAR не может быть удален из резидента.\r\n");
inline const std::string Removed = rig::Cp866(u8"  VELKAR удален из резидента.\r\n");

// What a run printed after the banner, which is checked on its own: its first
// line names the program, its second is fixed, its third is empty.
inline std::string AfterBanner(const std::string& output) {
    auto first = output.find("\r\n");
    if (first == std::string::npos || output.rfind("VELKAR", 0) != 0) return "<no banner>";
    std::string rest = output.substr(first + 2);
    std::string tail = BannerSecondLine + "\r\n";
    if (rest.rfind(tail, 0) != 0) return "<no banner>";
    return rest.substr(tail.size());
}

}  // namespace expected
