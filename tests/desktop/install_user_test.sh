#!/usr/bin/env bash
# scripts/install-user on tarballs made here in the form scripts/package gives (a stub program that prints its
# version): a first install, a second version, the same version again, and tarballs it must refuse without
# touching the install. The data folder's path holds a space and a "$", which the desktop entry must quote.
# Usage: install_user_test.sh REPOSITORY_ROOT
set -uo pipefail
repository=$1
install_user=$repository/scripts/install-user
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/'data $home'
root=$XDG_DATA_HOME/corvantile-downloader
failed=0

fail() {
    echo "FAIL $*"
    failed=1
}

# make_tarball NAME VERSION_OUTPUT [MARK]: the package tree with a program that prints VERSION_OUTPUT.
make_tarball() {
    local tree=$work/trees/$1
    mkdir -p "$tree/bin" "$tree/share/applications" "$tree/share/icons/hicolor/256x256/apps"
    printf '#!/bin/sh\necho "%s"\n# %s\n' "$2" "${3:-}" >"$tree/bin/corvantile-downloader"
    chmod +x "$tree/bin/corvantile-downloader"
    cp "$repository/packaging/linux/com.corvantile.downloader.desktop" "$tree/share/applications/"
    echo png >"$tree/share/icons/hicolor/256x256/apps/com.corvantile.downloader.png"
    tar -C "$tree" -czf "$work/$1.tar.gz" bin share
    echo "$work/$1.tar.gz"
}

# Every path under the data folder with its type, link target and content hash.
tree_state() {
    (cd "$XDG_DATA_HOME" && find . -printf '%p %y %l\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

run_install() { # TARBALL: sets out, err and status
    out=$("$install_user" "$1" 2>"$work/err")
    status=$?
    err=$(cat "$work/err")
}

leftovers() {
    find "$root" -name '.staging-*' -o -name '.replaced-*' -o -name 'current.new-*' -o -name '*.new-*' | head -1
}

# A refused first install leaves no folder behind.
run_install "$(make_tarball unversioned 'not a version')"
[[ $status -ne 0 && ! -e $root ]] || fail "refused first install: status $status, left $(ls -A "$XDG_DATA_HOME")"

# A first install.
run_install "$(make_tarball first 1.2.3)"
[[ $status -eq 0 ]] || fail "first install: status $status: $err"
[[ $(readlink "$root/current") == versions/1.2.3 ]] || fail "first install: current is $(readlink "$root/current")"
[[ $("$root/current/bin/corvantile-downloader" --version) == 1.2.3 ]] || fail "first install: current does not run"
grep -qF "$root/versions/1.2.3" <<<"$out" || fail "first install: does not say where: $out"
entry=$XDG_DATA_HOME/applications/com.corvantile.downloader.desktop
want_exec="Exec=\"$work/data \\\\\$home/corvantile-downloader/current/bin/corvantile-downloader\" %U"
[[ $(grep '^Exec=' "$entry") == "$want_exec" ]] || fail "desktop entry: $(grep '^Exec=' "$entry"), want $want_exec"
want_icon="Icon=$root/current/share/icons/hicolor/256x256/apps/com.corvantile.downloader.png"
[[ $(grep '^Icon=' "$entry") == "$want_icon" ]] || fail "desktop entry: $(grep '^Icon=' "$entry"), want $want_icon"
if command -v desktop-file-validate >/dev/null; then
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop entry is not valid: $report"
fi

# A second version becomes current and the first is kept.
run_install "$(make_tarball second 1.3.0)"
[[ $status -eq 0 && $(readlink "$root/current") == versions/1.3.0 ]] || fail "second version: status $status: $err"
[[ -x $root/versions/1.2.3/bin/corvantile-downloader ]] || fail "second version: 1.2.3 was not kept"

# The same version again replaces its folder.
run_install "$(make_tarball again 1.3.0 rebuilt)"
[[ $status -eq 0 && $(readlink "$root/current") == versions/1.3.0 ]] || fail "reinstall: status $status: $err"
grep -q rebuilt "$root/versions/1.3.0/bin/corvantile-downloader" || fail "reinstall: the old 1.3.0 is still there"
[[ -z $(leftovers) ]] || fail "reinstall: left $(leftovers)"

# Refusals leave the data folder exactly as it was. Members outside the tree need tar's --absolute-names.
mkdir -p "$work/trees/outside" && echo x >"$work/trees/escape"
tar -C "$work/trees/outside" -czPf "$work/dotdot.tar.gz" ../escape
tar -C "$work/trees/again" -czPf "$work/dotdot-inside.tar.gz" bin "bin/../../escape"
tar -czPf "$work/absolute.tar.gz" "$work/trees/escape"
tar -C "$work/trees/again" -czf "$work/no-program.tar.gz" share
echo "not a tarball" >"$work/garbage.tar.gz"
cases=(
    "a .. member|$work/dotdot.tar.gz|a member outside its folder \"../escape\""
    "a .. step inside a member|$work/dotdot-inside.tar.gz|a member outside its folder \"bin/../../escape\""
    "an absolute member|$work/absolute.tar.gz|an absolute member \"$work/trees/escape\""
    "no program|$work/no-program.tar.gz|no bin/corvantile-downloader"
    "not a tarball|$work/garbage.tar.gz|is not a gzip tarball"
    "a program that gives no version|$(make_tarball bad-version 'not a version')|reports \"not a version\""
    "a program that fails|$(make_tarball broken '1.4.0"; exit 3; echo "')|failed when asked for its version"
)
before=$(tree_state)
for row in "${cases[@]}"; do
    IFS='|' read -r name tarball want <<<"$row"
    run_install "$tarball"
    [[ $status -ne 0 ]] || fail "$name: installed"
    grep -qF -- "$want" <<<"$err" || fail "$name: stderr \"$err\", want \"$want\""
    [[ $(tree_state) == "$before" ]] || fail "$name: the data folder changed: $(diff <(echo "$before") <(tree_state))"
done
exit $failed
