# bash completion for bathygrid                                        -*- shell-script -*-
#
# Installed as share/bash-completion/completions/bathygrid; to try it from the source
# tree: source bathygrid/bathygrid-completion.bash
#
# Completes the subcommand in first place, then the options of that subcommand (an option
# already given, or one excluded by another already given, is not offered again), file
# names for GRID, RASTER, SOURCE, -o, --log and --before, the common GDAL formats that hold
# real values for --format, the two precisions for --type, "unlimited" for --memory, and
# nothing for the values of the numeric options.

# _bathygrid_files CUR: file names starting with CUR into COMPREPLY.
_bathygrid_files() {
    if declare -F _filedir >/dev/null 2>&1; then
        _filedir
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_bathygrid() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    local commands="thin fix prepare import export map info"

    # The subcommand: the first word after the program name that is not an option.
    local command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *) command=${COMP_WORDS[i]}; break ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--help --version -h" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        fi
        return 0
    fi

    # An option written as --name=value arrives as "--name" "=" "value" (or "--name" "="
    # when the value is still empty): complete the value of --name.
    local option=$prev
    if [[ $cur == = ]]; then
        cur=""
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        # COMP_WORDBREAKS without "=": the whole --name=value is one word.
        option=${cur%%=*}
        cur=${cur#*=}
    fi

    case $option in
        -o | --log | --before)
            _bathygrid_files "$cur"
            return 0
            ;;
        --stride | --x | --y | --lon | --lat | --hwave | --hmin | --thres | --band)
            # Numbers: nothing to offer.
            return 0
            ;;
        --format)
            mapfile -t COMPREPLY < <(compgen -W "GTiff COG netCDF HFA ENVI SAGA" -- "$cur")
            return 0
            ;;
        --type)
            mapfile -t COMPREPLY < <(compgen -W "Float64 Float32" -- "$cur")
            return 0
            ;;
        --memory)
            # A size such as 64M or 2G, or the one word.
            mapfile -t COMPREPLY < <(compgen -W "unlimited" -- "$cur")
            return 0
            ;;
    esac

    local options
    case $command in
        thin) options="-o --stride --x --lon --y --lat --verbose --log --memory --help -h" ;;
        fix) options="-o --hwave --hmin --thres --verbose --log --memory --help -h" ;;
        prepare) options="-o --hwave --hmin --thres --stride --x --lon --y --lat --average --nodes-at-corners --keep --verbose --log --memory --help -h" ;;
        import) options="-o --band --stride --x --lon --y --lat --average --nodes-at-corners --allow-network --verbose --log --memory --help -h" ;;
        export) options="-o --format --type --help -h" ;;
        map) options="-o --before --hwave --hmin --thres --help -h" ;;
        info) options="--help -h" ;;
        *) return 0 ;;
    esac

    # What is already on the line: the options given (not offered again, nor those they
    # exclude) and whether the input file has been named.
    local have_input="" word given=" " skip=""
    for ((i = i + 1; i < ${#COMP_WORDS[@]}; i++)); do
        if ((i == COMP_CWORD)); then
            skip=""
            continue
        fi
        word=${COMP_WORDS[i]}
        if [[ -n $skip ]]; then
            skip=""
            [[ $word == = ]] && skip=1   # --name = value
            continue
        fi
        case $word in
            -o | --log | --before | --stride | --x | --y | --lon | --lat | --hwave | --hmin | --thres | --band | --format | --type | --memory)
                given+="$word "
                skip=1
                ;;
            --*=*) given+="${word%%=*} " ;;
            -*) given+="$word " ;;
            =) ;;
            *) have_input=1 ;;
        esac
    done
    [[ $given == *" --x "* ]] && given+="--lon "
    [[ $given == *" --lon "* ]] && given+="--x "
    [[ $given == *" --y "* ]] && given+="--lat "
    [[ $given == *" --lat "* ]] && given+="--y "
    [[ $given == *" --average "* ]] && given+="--nodes-at-corners "
    [[ $given == *" --nodes-at-corners "* ]] && given+="--average "

    local offer="" o
    for o in $options; do
        [[ $given == *" $o "* ]] || offer+="$o "
    done

    if [[ $cur == -* || -n $have_input ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$offer" -- "$cur")
    else
        _bathygrid_files "$cur"
    fi
    return 0
}

complete -F _bathygrid bathygrid
