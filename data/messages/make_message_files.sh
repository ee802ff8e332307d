#!/bin/sh
# Builds the two builds' message resource files from the UTF-8 texts here: the
# installation ships them in code page 936 with Windows line ends.
#   usage: data/messages/make_message_files.sh   (run again after editing a .utf8.txt)
set -eu
here=$(dirname "$0")
build() {  # $1 file name, $2 printer name
    {
        printf '[COMMON]\nPRINTER_NAME=%s\n\n' "$2"
        cat "$here/common.utf8.txt"
        printf '\n[FW_MSG]\n'
        cat "$here/fw_msg.utf8.txt"
    } | sed 's/$/\r/' | iconv -f UTF-8 -t CP936 > "$here/$1.tmp"
    mv "$here/$1.tmp" "$here/$1"
}
build VER520OR_EDE.DAT "Duorexa"
build ZOZ520UDE_ZAV.DAT "Duorexa Net"
