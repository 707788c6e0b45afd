#!/usr/bin/env bash
# The package as users install it: checks the .nupkg's files, then makes a
# fresh console project, adds the package from a local folder feed and runs
# the README's C# example in it (a resize from a file and one from bytes),
# as built, as published for linux-x64 and, under Wine where it is
# installed, as published for win-x64; and builds it for .NET Framework 4.8.
#
#   dotnet/tests/consumer/run.sh [PACKAGE_DIR] [IMGRESIZE_TOOL]
#
# PACKAGE_DIR defaults to dotnet/artifacts/package, IMGRESIZE_TOOL (the
# command-line tool, used to make the photograph and read the results) to
# build/cli/imgresize.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
feed=$(cd "${1:-$root/dotnet/artifacts/package}" && pwd)
tool=${2:-$root/build/cli/imgresize}
version=$(sed -n 's/^#define IMGRESIZE_VERSION_STRING "\([0-9.]*\)".*/\1/p' "$root/src/imgresize.h")
package=$feed/Quendril.ImgResize.$version.nupkg
[ -f "$package" ] || { echo "consumer: no $package (dotnet pack first)" >&2; exit 1; }
[ -x "$tool" ] || { echo "consumer: no command-line tool at $tool" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A package cache of its own: the package just built, never an older copy
# of the same version from the user's cache.
export NUGET_PACKAGES=$work/packages
# A command's output is shown only when it fails.
quiet() {
    "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; echo "consumer: failed: $*" >&2; return 1; }
}

echo "consumer: files of $(basename "$package")"
python3 - "$package" <<'EOF'
import sys, zipfile
names = sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist()
               if not n.startswith(("_rels/", "package/", "[Content_Types]")))
for name in names:
    print("  " + name)
expected = {
    "Quendril.ImgResize.nuspec", "README.md", "LICENSE",
    "lib/net8.0/Quendril.ImgResize.dll", "lib/net8.0/Quendril.ImgResize.xml",
    "lib/netstandard2.0/Quendril.ImgResize.dll", "lib/netstandard2.0/Quendril.ImgResize.xml",
    "runtimes/linux-x64/native/libquendril-imgresize.so",
    "runtimes/win-x64/native/quendril-imgresize.dll",
    "buildTransitive/net462/Quendril.ImgResize.targets",
}
if set(names) != expected:
    sys.exit("consumer: the package's files differ: missing %s, unexpected %s"
             % (sorted(expected - set(names)), sorted(set(names) - expected)))
EOF

# The README's example is the program: the first csharp block of its C#
# section.
python3 - "$root/README.md" "$work/Program.cs" <<'EOF'
import re, sys
readme = open(sys.argv[1], encoding="utf-8").read()
section = readme[readme.index("### From C#"):]
section = section[:section.index("\n## ")]
if "dotnet add package Quendril.ImgResize" not in section:
    sys.exit("consumer: the README's C# section does not start with dotnet add package")
block = re.search(r"```csharp\n(.*?)```", section, re.S)
open(sys.argv[2], "w", encoding="utf-8").write(block.group(1))
EOF

mkdir -p "$work/net"
cat > "$work/net/nuget.config" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources>
    <clear />
    <add key="local" value="$feed" />
  </packageSources>
</configuration>
EOF

cd "$work/net"
quiet dotnet new console -o app --framework net10.0 --no-restore
cd app
quiet dotnet add package Quendril.ImgResize --version "$version" --source "$feed"
cp "$work/Program.cs" Program.cs

# The package restored is the one built here.
cached=$NUGET_PACKAGES/quendril.imgresize/$version/quendril.imgresize.$version.nupkg
cmp -s "$cached" "$package" || { echo "consumer: the restored package is not $package" >&2; exit 1; }

# A 1600x1200 photograph: a PPM made here, turned into a JPEG by the tool.
python3 -c "
import sys
w, h = 1600, 1200
pixels = bytes((x * 255 // w + y) % 256 for y in range(h) for x in range(w) for _ in range(3))
sys.stdout.buffer.write(b'P6\n%d %d\n255\n' % (w, h) + pixels)" > photo.ppm
"$tool" exact photo.ppm photo.jpg 1600 1200

check() { # the program's output, then the thumbnail's size
    local printed=$1
    [ "$printed" = "800x600 jpeg" ] || { echo "consumer: the example printed '$printed'" >&2; exit 1; }
    "$tool" info thumb.png | grep -q '"width":128,"height":96,"format":"png"' ||
        { echo "consumer: thumb.png is not a 128x96 PNG: $("$tool" info thumb.png)" >&2; exit 1; }
    rm -f photo-800.jpg thumb.png
}

echo "consumer: dotnet run"
quiet dotnet build -c Release
check "$(dotnet run -c Release --no-build)"

echo "consumer: published for linux-x64"
quiet dotnet publish -c Release -r linux-x64 --self-contained false -o "$work/net/linux-x64"
[ -f "$work/net/linux-x64/libquendril-imgresize.so" ] || { echo "consumer: no library in the linux-x64 publish" >&2; exit 1; }
check "$("$work/net/linux-x64/app")"

# Programs whose restore needs more than the package (the Windows runtime
# pack, .NET Framework's reference assemblies) also reach the registry.
mkdir -p "$work/registry"
cat > "$work/registry/nuget.config" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources>
    <add key="local" value="$feed" />
  </packageSources>
</configuration>
EOF
program() { # DIR TARGET-FRAMEWORK [PROPERTIES]: the example as a project of its own
    mkdir -p "$1"
    cat > "$1/app.csproj" <<EOF
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <TargetFramework>$2</TargetFramework>
    <LangVersion>latest</LangVersion>
    <ImplicitUsings>enable</ImplicitUsings>
    ${3:-}
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="Quendril.ImgResize" Version="$version" />
  </ItemGroup>
</Project>
EOF
    cp "$work/Program.cs" "$1/Program.cs"
}

# Windows: published self-contained for win-x64, the package's DLL beside
# the program, and run under Wine where it is installed.
echo "consumer: published for win-x64"
program "$work/registry/windows" net10.0
quiet dotnet publish "$work/registry/windows" -c Release -r win-x64 --self-contained true -o "$work/win-x64"
cmp -s "$cached" "$package" || { echo "consumer: the restored package is not $package" >&2; exit 1; }
python3 - "$package" "$work/win-x64/quendril-imgresize.dll" <<'EOF'
import sys, zipfile
packed = zipfile.ZipFile(sys.argv[1]).read("runtimes/win-x64/native/quendril-imgresize.dll")
try:
    published = open(sys.argv[2], "rb").read()
except OSError:
    sys.exit("consumer: no DLL in the win-x64 publish")
if published != packed:
    sys.exit("consumer: the win-x64 publish holds another DLL than the package")
EOF
wine=$(command -v wine64 || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || true)
if [ -n "$wine" ]; then
    echo "consumer: the win-x64 program under Wine"
    cp "$work/net/app/photo.jpg" "$work/win-x64/"
    cd "$work/win-x64"
    check "$(WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mshtml=" "$wine" app.exe 2>/dev/null | tr -d '\r')"
    WINEPREFIX="$work/wineprefix" "$(dirname "$wine")/wineserver" --wait 2>/dev/null || true
else
    echo "consumer: wine not found: the win-x64 program is not run"
fi

# A .NET Framework 4.8 program takes the netstandard2.0 assembly, its
# System.Memory dependency from the registry, and gets the 64-bit DLL copied
# beside it by the package's buildTransitive targets. Built, not run.
echo "consumer: built for .NET Framework 4.8 (not run)"
program "$work/registry/framework" net48 "<PlatformTarget>x64</PlatformTarget>"
quiet dotnet build "$work/registry/framework" -c Release -o "$work/framework"
for file in app.exe Quendril.ImgResize.dll System.Memory.dll quendril-imgresize.dll; do
    [ -f "$work/framework/$file" ] || { echo "consumer: no $file in the .NET Framework build" >&2; exit 1; }
done

echo "consumer: the package works as installed"
