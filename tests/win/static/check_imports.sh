#!/bin/bash
# The program imports only KnownDLLs, which Windows always takes from the system
# directory: any other DLL named in the import table would first be looked for beside
# the .exe (a Downloads folder) and run with administrator rights. Never setupapi.dll:
# SetupAPI is bound at run time, and a runtime DLL (libgcc, libstdc++, winpthread)
# would be missing on a user's machine.
#   check_imports.sh OBJDUMP PROGRAM.exe
set -euo pipefail
objdump=$1 exe=$2

dump=$("$objdump" -p "$exe") || { echo "FAIL: $objdump cannot read $exe" >&2; exit 1; }
mapfile -t dlls < <(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' <<<"$dump" | tr -d '\r')

if [ "${#dlls[@]}" -eq 0 ]; then
    echo "FAIL: no imported DLL found in $exe (is the import table readable?)" >&2
    exit 1
fi

# KnownDLLs (HKLM\\...\\Session Manager\\KnownDLLs) and ntdll, which is always loaded;
# comctl32 and msimg32 are not among them.
allowed='^(kernel32|user32|gdi32|advapi32|ntdll|msvcrt|shell32|ole32)\.dll$'
status=0
for dll in "${dlls[@]}"; do
    lower=${dll,,}
    if [ "$lower" = setupapi.dll ]; then
        echo "FAIL: $exe imports $dll; SetupAPI must be bound at run time" >&2
        status=1
    elif ! [[ "$lower" =~ $allowed ]]; then
        echo "FAIL: $exe imports $dll, which is not a KnownDLL" >&2
        status=1
    else
        echo "ok: $dll"
    fi
done
# No SetupDi function may be reached through any import, whatever the DLL is called.
if grep -qi 'SetupDi' <<<"$dump"; then
    echo "FAIL: $exe names a SetupDi function in its import tables" >&2
    status=1
fi
exit $status
