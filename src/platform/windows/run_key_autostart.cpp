/*
 * Turns start at log-in on and off through the per-user Run key, taking Task Manager's
 * StartupApproved record into account. isEnabled needs a non-empty command under the Run value and
 * an approval record that autostart_rules accepts. setEnabled writes or deletes the Run value, and
 * in both cases deletes the approval record.
 */
#include "platform/windows/run_key_autostart.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QDir>

#include <optional>

#include <windows.h>

namespace {

constexpr const wchar_t* runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Where Task Manager keeps its "enabled / disabled" record of each Run value.
constexpr const wchar_t* approvedKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The data of a value under HKEY_CURRENT_USER; none when it is not there.
std::optional<QByteArray> readValue(const wchar_t* key, DWORD types) {
    // Two calls: the first, with no buffer, learns the size in bytes; the second reads into a
    // buffer of that size. A value that grew in between fails the second call and reads as absent.
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, RunKeyAutostart::valueName, types, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    QByteArray data(qsizetype(size), '\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key, RunKeyAutostart::valueName, types, nullptr, data.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // The second call reports the bytes it actually wrote, which can be fewer than the first call
    // gave.
    data.truncate(qsizetype(size));
    return data;
}

bool deleteValue(const wchar_t* key) {
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, key, RunKeyAutostart::valueName);
    // A value that is already missing counts as deleted, so turning autostart off twice does not
    // fail.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

} // namespace

RunKeyAutostart::RunKeyAutostart(QString program)
    : m_program(std::move(program)) {}

QString RunKeyAutostart::defaultProgram() {
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

bool RunKeyAutostart::isEnabled() const {
    const auto command = readValue(runKey, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ);
    // The size includes the terminator, so an empty REG_SZ is 2 bytes and reads as off, the same
    // as a missing value.
    if (!command || command->size() <= qsizetype(sizeof(wchar_t)))
        return false;
    const auto approval = readValue(approvedKey, RRF_RT_REG_BINARY);
    // A missing approval record is passed as empty bytes, and autostart_rules decides what that
    // means.
    return autostart_rules::windowsStartApproved(approval.value_or(QByteArray()));
}

void RunKeyAutostart::setEnabled(bool enabled) {
    if (!enabled) {
        // Only removing the Run value can fail the call; removing the approval record is
        // best-effort.
        if (!deleteValue(runKey))
            throw VarnoError(VarnoError::Kind::Store, "the Run value cannot be removed");
        deleteValue(approvedKey);
        return;
    }
    const std::wstring command =
        autostart_rules::windowsCommandLine({m_program, QString::fromLatin1(backgroundArgument)}).toStdWString();
    // The byte count includes the terminating null: a 30-character command gives (30 + 1) × 2 = 62
    // bytes.
    const DWORD bytes = DWORD((command.size() + 1) * sizeof(wchar_t));
    if (RegSetKeyValueW(HKEY_CURRENT_USER, runKey, valueName, REG_SZ, command.c_str(), bytes) != ERROR_SUCCESS)
        throw VarnoError(VarnoError::Kind::Store, "the Run value cannot be written");
    // Turned on here after Task Manager disabled it: its record would keep it off.
    deleteValue(approvedKey);
}
