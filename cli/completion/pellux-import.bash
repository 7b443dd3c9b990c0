# bash completion for pellux-import: its options, and file names after the
# options that take a path. The options are read from the program's own
# --help, so that the list never falls behind it.
_pellux_import() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    case $prev in
        --file1 | --file2 | --batch | --undo | --undo-record | --patch-out)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
        --offset1 | --size1 | --offset2 | --size2 | --ident1 | --ident2)
            COMPREPLY=() # a field text: nothing to offer
            return
            ;;
    esac
    local options
    options=$("${COMP_WORDS[0]}" --help 2>/dev/null | grep -o -- '--[a-z0-9][a-z0-9-]*' | sort -u)
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
}
complete -F _pellux_import pellux-import
