// The phone contestant page: joins the host's rush over a WebSocket, shows the buzz area and the
// message lines exactly as the host describes them, and sends a buzz on the first touch.
'use strict';

(() => {
  const SEAT_KEY = 'rush.seat';
  const MAX_TEAM_CHARS = 20; // the host's limit, counted in characters (code points)
  const FIRST_RETRY_MS = 500;
  const RETRY_MS = 1500;
  const ANSWER_TIMEOUT_MS = 6000; // open plus welcome or refusal, else the attempt is dropped
  const TOUCH_MOUSE_GUARD_MS = 1000; // the emulated mousedown that follows a touch is ignored
  const VIBRATION = new Map([['start', 200], ['won', [100, 50, 100]], ['fouled', 400]]);

  const $ = (id) => document.getElementById(id);
  const body = document.body;
  const loginForm = $('login');
  const numberInput = $('number');
  const teamInput = $('team');
  const teamCount = $('teamCount');
  const joinButton = $('join');
  const loginError = $('loginError');
  const pad = $('pad');
  const who = $('who');
  const buzzArea = $('buzz');
  const caption = $('caption');
  const linesBox = $('lines');
  const leaveButton = $('leave');
  const statusBanner = $('status');

  let socket = null; // the socket of the current attempt, null between attempts
  let welcomed = false; // the current socket has been welcomed
  let seat = null; // { number, team, token } while the page holds a seat or asks for one
  let resuming = false; // a drop reconnects (a seat was welcomed, or was stored at load)
  let retryTimer = 0;
  let answerTimer = 0;
  let retries = 0;
  let lastTouch = -Infinity;
  let pressTimer = 0;
  let wakeLock = null;
  let rush = { caption: '', enabled: false, lines: [] };

  // ---- Names and numbers: the host's own rules, checked before sending ----

  function numberFault(text) {
    return /^[1-9][0-9]?$/.test(text) && Number(text) <= 60 ? '' : '序号须为1到60之间的整数。';
  }

  function teamFault(team) {
    if (team === '') return '请输入队名。';
    for (const ch of team) {
      const c = ch.codePointAt(0);
      if (c < 0x20 || c === 0x7f || (c >= 0x80 && c <= 0x9f)) return '用户名不能含换行符或其他控制字符。';
      if (c === 0x2028 || c === 0x2029) return '用户名不能含换行符。';
      if ((c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069)) return '用户名不能含文字方向控制字符。';
    }
    if (charCount(team) > MAX_TEAM_CHARS) return `队名最多${MAX_TEAM_CHARS}个字。`;
    return '';
  }

  function charCount(text) {
    return Array.from(text).length;
  }

  // The team part of a user name "number,team".
  function teamOf(userName) {
    const comma = userName.indexOf(',');
    return comma < 0 ? '' : userName.slice(comma + 1);
  }

  // ---- The seat kept for this tab, so that a reload or a drop goes back to it ----

  function loadSeat() {
    try {
      const stored = JSON.parse(sessionStorage.getItem(SEAT_KEY) || 'null');
      if (stored && Number.isInteger(stored.number) && stored.number >= 1 && stored.number <= 60
          && typeof stored.team === 'string' && teamFault(stored.team) === ''
          && typeof stored.token === 'string') {
        return { number: stored.number, team: stored.team, token: stored.token };
      }
    } catch (e) {
      // Storage blocked or a damaged entry: start from the form.
    }
    return null;
  }

  function saveSeat() {
    try {
      sessionStorage.setItem(SEAT_KEY, JSON.stringify(seat));
    } catch (e) {
      // Without storage a reload shows the form again; the contest goes on.
    }
  }

  function forgetSeat() {
    try {
      sessionStorage.removeItem(SEAT_KEY);
    } catch (e) {
      // Nothing was stored.
    }
  }

  // ---- What the page shows ----

  function setState(state) {
    body.dataset.state = state;
    loginForm.hidden = state !== 'login';
    pad.hidden = state === 'login';
    statusBanner.hidden = state !== 'disconnected';
    showRush();
    if (state === 'connected') keepScreenOn();
  }

  function showWho() {
    who.textContent = seat ? `${seat.number}号 ${seat.team}` : '';
  }

  function canBuzz() {
    return body.dataset.state === 'connected' && rush.enabled;
  }

  function showRush() {
    const text = rush.caption;
    if (caption.textContent !== text) caption.textContent = text;
    buzzArea.style.setProperty('--chars', String(Math.max(1, charCount(text))));
    const enabled = canBuzz();
    buzzArea.dataset.enabled = String(enabled);
    buzzArea.setAttribute('aria-disabled', String(!enabled));
    // Enabled under "抢" is the go signal; enabled under anything else (the prepare, a countdown)
    // means a buzz now is a foul, so it glows less.
    let look = !enabled ? 'off' : text === '抢' ? 'live' : 'armed';
    if (text === '恭喜') look = 'won';
    else if (text === '犯规') look = 'fouled';
    if (body.dataset.state !== 'connected') look = 'off';
    buzzArea.dataset.look = look;
  }

  function showLines(lines) {
    const same = lines.length === linesBox.childElementCount
      && lines.every((line, i) => linesBox.children[i].textContent === line);
    if (!same) {
      const rows = lines.map((line, i) => {
        const row = document.createElement('div');
        row.className = i === lines.length - 1 ? 'line latest' : 'line';
        row.textContent = line;
        return row;
      });
      linesBox.replaceChildren(...rows);
    }
    linesBox.scrollTop = linesBox.scrollHeight;
  }

  function showLoginError(text) {
    loginError.textContent = text;
  }

  function vibrate(pattern) {
    if (pattern === undefined || typeof navigator.vibrate !== 'function') return;
    try {
      navigator.vibrate(pattern);
    } catch (e) {
      // Vibration is a nicety.
    }
  }

  // Keeps the phone's screen from dimming during the contest, where the browser allows it.
  async function keepScreenOn() {
    if (wakeLock || !('wakeLock' in navigator) || document.visibilityState !== 'visible') return;
    try {
      wakeLock = await navigator.wakeLock.request('screen');
      wakeLock.addEventListener('release', () => { wakeLock = null; });
    } catch (e) {
      wakeLock = null;
    }
  }

  // ---- The connection ----

  function socketUrl() {
    return `${location.protocol === 'https:' ? 'wss:' : 'ws:'}//${location.host}/ws`;
  }

  function send(message) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
  }

  function clearTimers() {
    clearTimeout(retryTimer);
    clearTimeout(answerTimer);
    retryTimer = 0;
    answerTimer = 0;
  }

  // Ends the current attempt without treating it as a drop.
  function closeSocket() {
    const old = socket;
    socket = null;
    welcomed = false;
    clearTimers();
    if (old) {
      old.onopen = old.onmessage = old.onclose = old.onerror = null;
      try {
        old.close();
      } catch (e) {
        // Already closing.
      }
    }
  }

  function connect() {
    closeSocket();
    let ws;
    try {
      ws = new WebSocket(socketUrl());
    } catch (e) {
      setTimeout(() => dropped(null), 0);
      return;
    }
    socket = ws;
    answerTimer = setTimeout(() => dropped(ws), ANSWER_TIMEOUT_MS);
    ws.onopen = () => {
      if (ws !== socket) return;
      send({ type: 'login', number: seat.number, team: seat.team, token: seat.token || '' });
    };
    ws.onmessage = (event) => {
      if (ws !== socket) return;
      let message;
      try {
        message = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      if (message && typeof message === 'object') handle(message);
    };
    ws.onclose = ws.onerror = () => dropped(ws);
  }

  function dropped(ws) {
    if (ws !== socket) return;
    closeSocket();
    if (resuming) {
      setState('disconnected');
      scheduleRetry();
    } else {
      joinButton.disabled = false;
      joinButton.classList.remove('busy');
      showLoginError('无法连接服务器，请稍后再试。');
    }
  }

  function scheduleRetry(delay) {
    clearTimeout(retryTimer);
    const wait = delay !== undefined ? delay : retries === 0 ? FIRST_RETRY_MS : RETRY_MS;
    retries += 1;
    retryTimer = setTimeout(() => {
      retryTimer = 0;
      if (resuming && !socket) connect();
    }, wait);
  }

  function handle(message) {
    switch (message.type) {
    case 'welcome': onWelcome(message); break;
    case 'refused': onRefused(message); break;
    case 'state': onState(message); break;
    default: break;
    }
  }

  function onWelcome(message) {
    clearTimeout(answerTimer);
    answerTimer = 0;
    welcomed = true;
    resuming = true;
    retries = 0;
    const number = Number.isInteger(message.number) ? message.number : seat.number;
    const team = typeof message.userName === 'string' && teamOf(message.userName) !== ''
      ? teamOf(message.userName) : seat.team;
    seat = { number, team, token: typeof message.token === 'string' ? message.token : '' };
    saveSeat();
    showWho();
    joinButton.disabled = false;
    joinButton.classList.remove('busy');
    showLoginError('');
    setState('connected');
  }

  function onRefused(message) {
    const reason = typeof message.reason === 'string' && message.reason !== ''
      ? message.reason.replace(/\r\n?/g, '\n') : '连接被拒绝。';
    // The host closes the socket; a refusal is not retried.
    backToLogin(reason);
  }

  // Forgets the seat and shows the login form again, filled in with the seat's number and team.
  function backToLogin(error) {
    resuming = false;
    closeSocket();
    forgetSeat();
    if (seat) {
      numberInput.value = String(seat.number);
      teamInput.value = seat.team;
      showTeamCount();
    }
    seat = null;
    rush = { caption: '', enabled: false, lines: [] };
    showLines([]);
    joinButton.disabled = false;
    joinButton.classList.remove('busy');
    showLoginError(error);
    setState('login');
  }

  function onState(message) {
    if (!welcomed) return;
    rush = {
      caption: typeof message.caption === 'string' ? message.caption : '',
      enabled: message.enabled === true,
      lines: Array.isArray(message.lines) ? message.lines.map(String) : [],
    };
    showRush();
    showLines(rush.lines);
    vibrate(VIBRATION.get(message.event));
  }

  // ---- The buzz ----

  function buzz() {
    if (!canBuzz()) return;
    send({ type: 'buzz' });
    // A brief press only; what follows is the host's to say.
    buzzArea.classList.add('pressed');
    clearTimeout(pressTimer);
    pressTimer = setTimeout(() => buzzArea.classList.remove('pressed'), 160);
  }

  buzzArea.addEventListener('touchstart', (event) => {
    event.preventDefault();
    lastTouch = performance.now();
    buzz();
  }, { passive: false });

  buzzArea.addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    if (performance.now() - lastTouch < TOUCH_MOUSE_GUARD_MS) return;
    buzz();
  });

  buzzArea.addEventListener('contextmenu', (event) => event.preventDefault());

  // Space buzzes wherever the focus is, and never presses the leave button.
  const isSpace = (event) => event.code === 'Space' || event.key === ' ';
  document.addEventListener('keydown', (event) => {
    if (body.dataset.state === 'login' || !isSpace(event)) return;
    event.preventDefault();
    if (!event.repeat) buzz();
  }, true);
  document.addEventListener('keyup', (event) => {
    if (body.dataset.state !== 'login' && isSpace(event)) event.preventDefault();
  }, true);

  // ---- Joining and leaving ----

  function showTeamCount() {
    const count = charCount(teamInput.value.trim());
    teamCount.textContent = `${count}/${MAX_TEAM_CHARS}`;
    teamCount.classList.toggle('over', count > MAX_TEAM_CHARS);
  }

  teamInput.addEventListener('input', showTeamCount);

  loginForm.addEventListener('submit', (event) => {
    event.preventDefault();
    if (socket) return; // an attempt is under way
    const numberText = numberInput.value.trim();
    const team = teamInput.value.trim();
    const fault = numberFault(numberText) || teamFault(team);
    if (fault) {
      showLoginError(fault);
      (numberFault(numberText) ? numberInput : teamInput).focus();
      return;
    }
    showLoginError('');
    numberInput.blur();
    teamInput.blur();
    seat = { number: Number(numberText), team, token: '' };
    resuming = false;
    joinButton.disabled = true;
    joinButton.classList.add('busy');
    connect();
  });

  leaveButton.addEventListener('click', () => backToLogin(''));

  // A phone that wakes up or gets its network back tries at once rather than at the next turn.
  function retryNow() {
    if (resuming && !socket) scheduleRetry(0);
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState !== 'visible') return;
    retryNow();
    if (body.dataset.state === 'connected') keepScreenOn();
  });
  window.addEventListener('online', retryNow);

  // ---- Start: straight back to a stored seat, else the form ----

  seat = loadSeat();
  if (seat) {
    numberInput.value = String(seat.number);
    teamInput.value = seat.team;
    showWho();
    resuming = true;
    setState('disconnected');
    connect();
  } else {
    setState('login');
  }
  showTeamCount();
})();
