// The read-only screen for a live stream: the host's title, its lights and the results strip, and
// the answer clock and the scores while the host shows them, redrawn from each snapshot it sends.
'use strict';

(() => {
  const RETRY_MS = 2000;
  const MAX_PER_ROW = 10;
  const MAX_RESULT_ROWS = 12; // as many as the host's own strip shows
  const MAX_SCORE_ROWS = 12; // as many as the host's scoreboard shows
  const TITLE_MIN_PX = 8;

  const $ = (id) => document.getElementById(id);
  const titleBox = $('title');
  const titleText = $('titleText');
  const lightsBox = $('lights');
  const results = $('results');
  const resultRows = $('resultRows');
  const offline = $('offline');
  const answerClock = $('answerClock');
  const scores = $('scores');
  const scoreRows = $('scoreRows');
  const noScores = $('noScores');

  const transparent = new URLSearchParams(location.search).get('transparent') === '1';
  document.documentElement.classList.toggle('transparent', transparent);

  let last = null; // the latest snapshot
  let retryTimer = 0;

  // ---- Title: as large as the bar allows, shrunk until it fits on one line ----

  function fitTitle() {
    const height = titleBox.clientHeight;
    const width = titleBox.clientWidth;
    if (!height || !width) return;
    let size = Math.floor(height * 0.72);
    titleText.style.fontSize = `${size}px`;
    const natural = titleText.scrollWidth;
    if (natural > width) {
      size = Math.max(TITLE_MIN_PX, Math.floor((size * width) / natural));
      titleText.style.fontSize = `${size}px`;
      // Rounding and kerning can leave a pixel or two over.
      while (size > TITLE_MIN_PX && titleText.scrollWidth > width) {
        size -= 1;
        titleText.style.fontSize = `${size}px`;
      }
    }
  }

  // ---- Lights: rows of up to ten, each as large as the area allows ----

  // Black or white, whichever reads better on the light's colour.
  function textColourOn(colour) {
    const m = /^#?([0-9a-f]{6})$/i.exec(String(colour).trim());
    if (!m) return '#000';
    const v = parseInt(m[1], 16);
    const r = (v >> 16) & 255;
    const g = (v >> 8) & 255;
    const b = v & 255;
    return 0.299 * r + 0.587 * g + 0.114 * b > 150 ? '#000' : '#fff';
  }

  function layoutLights() {
    const count = lightsBox.childElementCount;
    if (!count) return;
    const columns = Math.min(MAX_PER_ROW, count);
    const rows = Math.ceil(count / columns);
    const width = lightsBox.clientWidth;
    const height = lightsBox.clientHeight;
    const cell = Math.max(8, Math.floor(Math.min(width / columns, height / rows)));
    lightsBox.style.setProperty('--columns', String(columns));
    lightsBox.style.setProperty('--cell', `${cell}px`);
  }

  function showLights(count, lights) {
    const byNumber = new Map();
    for (const light of Array.isArray(lights) ? lights : []) {
      if (light && Number.isInteger(light.number)) byNumber.set(light.number, light);
    }
    const wanted = Number.isInteger(count) && count > 0 ? Math.min(count, 60) : byNumber.size;
    while (lightsBox.childElementCount > wanted) lightsBox.lastElementChild.remove();
    while (lightsBox.childElementCount < wanted) {
      const light = document.createElement('div');
      light.className = 'light';
      const label = document.createElement('span');
      light.append(label);
      lightsBox.append(light);
    }
    for (let n = 1; n <= wanted; n++) {
      const element = lightsBox.children[n - 1];
      const light = byNumber.get(n) || { color: '#808080', text: String(n) };
      const colour = typeof light.color === 'string' ? light.color : '#808080';
      element.style.setProperty('--fill', colour);
      element.style.setProperty('--ink', textColourOn(colour));
      element.dataset.number = String(n);
      element.firstElementChild.textContent = typeof light.text === 'string' ? light.text : String(n);
    }
    layoutLights();
  }

  // ---- Results strip ----

  function cell(text, className) {
    const td = document.createElement('td');
    td.className = className;
    td.textContent = text;
    return td;
  }

  function showResults(rows) {
    const list = Array.isArray(rows) ? rows.slice(0, MAX_RESULT_ROWS) : [];
    results.hidden = list.length === 0;
    resultRows.replaceChildren(...list.map((row) => {
      const tr = document.createElement('tr');
      const foul = row.foul === true;
      tr.className = foul ? 'foul' : row.rank === '1' ? 'first' : '';
      tr.append(
        cell(String(row.rank ?? ''), 'rank'),
        cell(String(row.name ?? ''), 'name'),
        cell(foul ? '犯规' : String(row.time ?? ''), 'time'),
        cell(String(row.gap ?? ''), 'gap'),
      );
      return tr;
    }));
  }

  // ---- Answer clock and scores ----

  function showAnswerClock(text) {
    const shown = typeof text === 'string' ? text : '';
    answerClock.hidden = shown === '';
    answerClock.textContent = shown;
    answerClock.classList.toggle('over', shown !== '' && !/\d/.test(shown));
  }

  function showScores(shown, rows) {
    scores.hidden = shown !== true;
    const list = Array.isArray(rows) ? rows.slice(0, MAX_SCORE_ROWS) : [];
    noScores.hidden = list.length > 0;
    scoreRows.replaceChildren(...list.map((row) => {
      const tr = document.createElement('tr');
      tr.className = row.place === 1 ? 'first' : '';
      tr.append(
        cell(String(row.place ?? ''), 'place'),
        cell(String(row.name ?? ''), 'name'),
        cell(String(row.points ?? ''), 'points'),
      );
      return tr;
    }));
  }

  // ---- Snapshot ----

  function show(snapshot) {
    last = snapshot;
    if (!transparent && typeof snapshot.background === 'string') {
      document.documentElement.style.setProperty('--background', snapshot.background);
      // Light type on a dark background.
      document.documentElement.classList.toggle('dark', textColourOn(snapshot.background) === '#fff');
    }
    titleText.textContent = typeof snapshot.title === 'string' ? snapshot.title : '';
    showResults(snapshot.results);
    showLights(snapshot.lightCount, snapshot.lights);
    showAnswerClock(snapshot.answerClock);
    showScores(snapshot.showScores, snapshot.scores);
    fitTitle();
  }

  window.addEventListener('resize', () => {
    if (!last) return;
    layoutLights();
    fitTitle();
  });

  // ---- Connection: reconnect every two seconds, saying so in a corner meanwhile ----

  function connect() {
    retryTimer = 0;
    let ws;
    try {
      ws = new WebSocket(`${location.protocol === 'https:' ? 'wss:' : 'ws:'}//${location.host}/screen/ws`);
    } catch (e) {
      closed();
      return;
    }
    ws.onopen = () => { offline.hidden = true; };
    ws.onmessage = (event) => {
      let message;
      try {
        message = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      if (message && message.type === 'screen') show(message);
    };
    ws.onclose = ws.onerror = () => {
      ws.onopen = ws.onmessage = ws.onclose = ws.onerror = null;
      closed();
    };
  }

  function closed() {
    offline.hidden = false;
    if (!retryTimer) retryTimer = setTimeout(connect, RETRY_MS);
  }

  connect();
})();
