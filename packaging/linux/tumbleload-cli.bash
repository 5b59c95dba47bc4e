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
        --keep-folders | --favour-rated | --convert-stereo | --convert-cover | --even-loudness)
            COMPREPLY=($(compgen -W "on off" -- "$cur"))
            return
            ;;
        --min-rating)
            COMPREPLY=($(compgen -W "0 1 2 3 4 5" -- "$cur"))
            return
            ;;
        --convert)
            COMPREPLY=($(compgen -W "off lossless unplayable" -- "$cur"))
            return
            ;;
        --convert-to)
            COMPREPLY=($(compgen -W "mp3 aac opus" -- "$cur"))
            return
            ;;
        --convert-vbr)
            COMPREPLY=($(compgen -W "off 0 1 2 3 4 5 6 7 8 9" -- "$cur"))
            return
            ;;
        --convert-max-rate)
            COMPREPLY=($(compgen -W "0 44100 48000" -- "$cur"))
            return
            ;;
        # A profile's name, a number or a list: nothing to offer.
        --profile | --auto-on | --auto-off | --wait | --poll | --convert-kbps | \
            --convert-cover-pixels | --source-extensions)
            COMPREPLY=()
            return
            ;;
    esac
    COMPREPLY=($(compgen -W "--run --preview --watch --profile --settings --wait --poll
        --auto-on --auto-off --list-auto --fill --keep-folders --favour-rated --min-rating
        --convert --convert-to --convert-kbps --convert-vbr --convert-max-rate --convert-stereo
        --convert-cover --convert-cover-pixels --even-loudness --source-extensions
        --list-options --help --version" -- "$cur"))
}
complete -F _tumbleload_cli tumbleload-cli
