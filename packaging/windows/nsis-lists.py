"""Writes the installer's lists of the files in the package folder (scripts/package-windows):
FILES, the NSIS commands that install each of them into the same place below $INSTDIR, and
UNFILES, the commands that remove exactly those files and then each folder they made, deepest
first (RMDir without /r keeps a folder that still holds anything else).

    python3 nsis-lists.py FOLDER FILES UNFILES
"""
import os
import sys


def main(stage, files, unfiles):
    folders = []  # the Windows path of each folder below $INSTDIR, "" for $INSTDIR itself
    paths = []  # (folder, name, full path on this machine)
    for top, dirs, names in os.walk(stage):
        dirs.sort()
        rel = os.path.relpath(top, stage)
        folder = "" if rel == "." else "\\" + rel.replace("/", "\\")
        folders.append(folder)
        paths.extend((folder, n, os.path.join(top, n)) for n in sorted(names))
    for _, name, full in paths:
        if '"' in full or "$" in full:
            sys.exit(f"nsis-lists: a name NSIS would misread: {full}")
    with open(files, "w", encoding="utf-8") as out:
        for folder in folders:
            out.write(f'SetOutPath "$INSTDIR{folder}"\n')
            out.writelines(f'File "{full}"\n' for f, _, full in paths if f == folder)
        out.write('SetOutPath "$INSTDIR"\n')
    with open(unfiles, "w", encoding="utf-8") as out:
        out.writelines(f'Delete "$INSTDIR{folder}\\{name}"\n' for folder, name, _ in paths)
        for folder in sorted(folders, key=lambda f: f.count("\\"), reverse=True):
            if folder:
                out.write(f'RMDir "$INSTDIR{folder}"\n')


if __name__ == "__main__":
    main(*sys.argv[1:])
