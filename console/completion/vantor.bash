# bash completion for vantor and vantorctl                 -*- shell-script -*-
#
# Installed under both names, so that whichever program is completed first
# loads it; it completes both. It needs nothing from the bash-completion
# package but the loading.

# The devices `vantorctl ports` lists, by the path to give --port. A path it
# had to escape cannot be typed back as it is shown, and is left out. The
# vantorctl beside the program being completed is asked, else the one on
# the PATH.
_vantor_devices() {
    local program=vantorctl
    case $1 in
    */*) if [[ -x ${1%/*}/vantorctl ]]; then program=${1%/*}/vantorctl; fi ;;
    esac
    local path rest
    "$program" ports 2>/dev/null | while IFS=$'\t' read -r path rest; do
        case $path in
        *\\*) ;;
        *) printf '%s\n' "$path" ;;
        esac
    done
}

# COMPREPLY: the words of the list $2 that start with $1.
_vantor_words() {
    local word
    COMPREPLY=()
    for word in $2; do
        if [[ $word == "$1"* ]]; then COMPREPLY+=("$word"); fi
    done
}

# COMPREPLY: the devices and files whose path starts with $1 (a device is
# often a file too, and given once).
_vantor_port() {
    local program=$2 path i
    COMPREPLY=()
    while IFS= read -r path; do
        if [[ $path == "$1"* ]]; then COMPREPLY+=("$path"); fi
    done < <(_vantor_devices "$program")
    _vantor_files "$1" keep
    # The shell replaces only what follows the word's last colon.
    if [[ -n $colon ]]; then
        for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=${COMPREPLY[i]#"$colon"}; done
    fi
}

# COMPREPLY: the files whose path starts with $1, added to what is there
# when $2 says so.
_vantor_files() {
    local path known
    [[ $2 == keep ]] || COMPREPLY=()
    compopt -o filenames 2>/dev/null
    while IFS= read -r path; do
        for known in "${COMPREPLY[@]}"; do
            [[ $known == "$path" ]] && continue 2
        done
        COMPREPLY+=("$path")
    done < <(compgen -f -- "$1")
}

# The word being completed and the one before it; "--port=/dev/tt" comes as
# three words, "--port", "=" and "/dev/tt", and an address as the pieces
# its colons split it into ("tcp", ":", "//host", ":", "20"): they are
# joined again. `colon` is the part of the word up to its last colon, which
# the shell keeps as it is.
_vantor_current() {
    local i=$COMP_CWORD
    cur=${COMP_WORDS[i]}
    while ((i > 1)) && [[ ${COMP_WORDS[i]} == : || ${COMP_WORDS[i - 1]} == : ]]; do
        ((i--))
        cur=${COMP_WORDS[i]}$cur
    done
    colon=
    if [[ $cur == *:* && ${COMP_WORDBREAKS:-:} == *:* ]]; then colon=${cur%"${cur##*:}"}; fi
    prev=
    if ((i > 0)); then prev=${COMP_WORDS[i - 1]}; fi
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((i > 1)); then
        prev=${COMP_WORDS[i - 2]}
    fi
}

_vantor_speeds='1200 2400 4800 9600 19200 38400 57600 115200 230400'

_vantor() {
    local cur prev colon
    _vantor_current
    case $prev in
    --port) _vantor_port "$cur" "$1"; return ;;
    --log | --config) _vantor_files "$cur"; return ;;
    --baud) _vantor_words "$cur" "$_vantor_speeds"; return ;;
    esac
    _vantor_words "$cur" '--terminal --port --baud --log --config --list-ports --help --version'
}

_vantorctl() {
    local cur prev colon command='' i
    _vantor_current
    # The subcommand: the first word after the program that is no option.
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        -*) ;;
        *) command=${COMP_WORDS[i]}; break ;;
        esac
    done
    if [[ -z $command ]]; then
        case $cur in
        -*) _vantor_words "$cur" '--help --version' ;;
        *) _vantor_words "$cur" 'send listen raw ports bridge' ;;
        esac
        return
    fi
    local port='--port --baud --parity --data-bits --stop-bits --xon-xoff --rts-cts'
    case $command in
    send | listen | raw | bridge)
        case $prev in
        --port) _vantor_port "$cur" "$1"; return ;;
        --baud) _vantor_words "$cur" "$_vantor_speeds"; return ;;
        --parity) _vantor_words "$cur" 'none odd even mark space'; return ;;
        --data-bits) _vantor_words "$cur" '5 6 7 8'; return ;;
        --stop-bits) _vantor_words "$cur" '1 2'; return ;;
        # A node list, a number of seconds or the text: the operator's own.
        --on | --off | --timeout | --wait) COMPREPLY=(); return ;;
        --password-file | --tls-ca | --tls-cert | --tls-key | --config) _vantor_files "$cur"; return ;;
        --mqtt | --gateway | --topic-prefix) COMPREPLY=(); return ;;
        esac
        ;;
    ports)
        case $prev in
        --mqtt | --topic-prefix) COMPREPLY=(); return ;;
        esac
        ;;
    esac
    case $command in
    send) _vantor_words "$cur" "$port --on --off --timeout --json --help" ;;
    listen) _vantor_words "$cur" "$port --reconnect --json --help" ;;
    raw) _vantor_words "$cur" "$port --wait --json --help" ;;
    bridge)
        _vantor_words "$cur" "$port --mqtt --gateway --topic-prefix --password-file --tls-ca --tls-cert --tls-key
            --ha-discovery --config --help"
        ;;
    ports) _vantor_words "$cur" '--json --mqtt --topic-prefix --help' ;;
    *) COMPREPLY=() ;;
    esac
}

complete -F _vantor vantor
complete -F _vantorctl vantorctl
