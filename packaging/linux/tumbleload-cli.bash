# bash completion for tumbleload-cli
_tumbleload_cli() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    case "$prev" in
        --settings)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --fill)
            COMPREPLY=($(compgen -W "songs albums" -- "$cur"))
            return
            ;;
        --keep-folders | --favour-rated)
            COMPREPLY=($(compgen -W "on off" -- "$cur"))
            return
            ;;
        --min-rating)
            COMPREPLY=($(compgen -W "0 1 2 3 4 5" -- "$cur"))
            return
            ;;
        # A profile's name or a number: nothing to offer.
        --profile | --auto-on | --auto-off | --wait | --poll)
            COMPREPLY=()
            return
            ;;
    esac
    COMPREPLY=($(compgen -W "--run --preview --watch --profile --settings --wait --poll
        --auto-on --auto-off --list-auto --fill --keep-folders --favour-rated --min-rating
        --list-options --help --version" -- "$cur"))
}
complete -F _tumbleload_cli tumbleload-cli
