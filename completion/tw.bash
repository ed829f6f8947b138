# bash completion for tw and hl: options, the objects of the store (handles
# and object IDs, as `tw --list -z` gives them) and, for --get and --unset,
# the keys of the object named after the key.                -*- shell-script -*-

# The objects of the store: handles and IDs, one a line.
_tw_objects() {
    local tw=$1 handle id class title location
    while IFS= read -r -d '' handle && IFS= read -r -d '' id && IFS= read -r -d '' class &&
        IFS= read -r -d '' title && IFS= read -r -d '' location; do
        printf '%s\n' "$handle"
        [ -n "$id" ] && printf '%s\n' "$id"
    done < <("$tw" --list -z 2>/dev/null)
}

# The keys of object $2: TITLE, OBJECTID and its settings, one a line.
_tw_keys() {
    local tw=$1 object=$2 entry
    if [ -z "$object" ]; then
        printf '%s\n' TITLE OBJECTID
        return
    fi
    while IFS= read -r -d '' entry; do
        printf '%s\n' "${entry%%=*}"
    done < <("$tw" -z "$object" 2>/dev/null)
}

# COMPREPLY from the lines of $2 that begin with $1, quoted for the shell
# unless the word is already quoted.
_tw_reply() {
    local cur=$1 line quote=""
    case $cur in \"* | \'*) quote=${cur:0:1} cur=${cur:1} ;; esac
    COMPREPLY=()
    while IFS= read -r line; do
        [[ $line == "$cur"* ]] || continue
        if [ -n "$quote" ]; then
            COMPREPLY+=("$quote$line$quote")
        else
            COMPREPLY+=("$(printf '%q' "$line")")
        fi
    done <<<"$2"
}

_tw() {
    local cur prev words cword
    if declare -F _get_comp_words_by_ref >/dev/null; then
        # Object IDs hold < and >, setup strings = and ;: no word breaks there.
        _get_comp_words_by_ref -n '<>=;:' cur prev words cword
    else
        words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
        cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    fi
    local tw=${words[0]} verb="" i operand=0 keyAt=-1
    # The verb, and which operand the word is.
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
        --create | --list | --get | --unset | --delete | --dump | --load) verb=${words[i]} ;;
        -z | --replace | --update | --help | -h | --version) ;;
        *) ((operand++)) ;;
        esac
    done
    if [[ $cur == -* ]]; then
        _tw_reply "$cur" "$(printf '%s\n' --create --replace --update --list --get --unset \
            --delete --dump --load -z --help -h --version)"
        return
    fi
    case $verb in
    --get | --unset)
        if [ $operand -eq 0 ]; then
            # The key: of the object named after it, when there is one.
            _tw_reply "$(printf '%s' "$cur" | tr '[:lower:]' '[:upper:]')" \
                "$(_tw_keys "$tw" "${words[cword + 1]}")"
        elif [ $operand -eq 1 ]; then
            _tw_reply "$cur" "$(_tw_objects "$tw")"
        fi
        ;;
    --load)
        [ $operand -eq 0 ] && COMPREPLY=($(compgen -f -- "$cur"))
        ;;
    --create)
        [ $operand -eq 2 ] && _tw_reply "$cur" "$(_tw_objects "$tw" | grep '^<')"
        ;;
    --list)
        [ $operand -eq 0 ] && _tw_reply "$cur" "$(_tw_objects "$tw" | grep '^<')"
        ;;
    --dump) ;;
    *)
        [ $operand -eq 0 ] && _tw_reply "$cur" "$(_tw_objects "$tw")"
        ;;
    esac
}

# hl OBJECTID: the object IDs of the store.
_hl() {
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null; then
        _get_comp_words_by_ref -n '<>=;:' cur words cword
    else
        words=("${COMP_WORDS[@]}") cword=$COMP_CWORD cur=${COMP_WORDS[COMP_CWORD]}
    fi
    local tw
    tw=$(dirname -- "$(command -v -- "${words[0]}" 2>/dev/null || echo "${words[0]}")")/tw
    [ -x "$tw" ] || tw=tw
    [ "$cword" -eq 1 ] && _tw_reply "$cur" "$(_tw_objects "$tw" | grep '^<')"
}

complete -F _tw tw
complete -F _hl hl
