// The Varno agenda page: today's tasks and upcoming events of the signed-in user.
(function () {
  'use strict';

  var $ = function (id) { return document.getElementById(id); };
  var root = document.documentElement;
  var VIEWS = ['signed-out', 'today', 'upcoming', 'onboarding', 'settings'];
  var SETTINGS_PAGES = { general: 'General', notifications: 'Notifications', account: 'Account' };

  function readSession() {
    try {
      var s = JSON.parse(localStorage.getItem('quorvantile_session') || 'null');
      return s && typeof s === 'object' && s.token ? s : null;
    } catch (e) {
      return null;
    }
  }

  var session = readSession();

  function pad(n) { return (n < 10 ? '0' : '') + n; }
  function dayText(d) { return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()); }
  function field(record, camel, snake) {
    var v = record[camel];
    return v === undefined || v === null ? record[snake] : v;
  }

  function isScheduledOn(task, day) {
    if (task.scheduledDate === day || task.scheduled_date === day) return true;
    var slots = field(task, 'scheduledSlots', 'scheduled_slots');
    if (typeof slots === 'string') {
      try { slots = JSON.parse(slots); } catch (e) { return false; }
    }
    return Array.isArray(slots) && slots.some(function (s) { return s && typeof s === 'object' && s.date === day; });
  }

  function timeOf(task) {
    var t = field(task, 'startTime', 'start_time');
    if (typeof t !== 'string') return '';
    var parts = t.split(':');
    return parts.length >= 2 ? pad(parseInt(parts[0], 10)) + ':' + pad(parseInt(parts[1], 10)) : '';
  }

  function api(path) {
    return fetch(path, { headers: { Authorization: 'Bearer ' + session.token }, credentials: 'include' })
      .then(function (r) {
        if (!r.ok) throw new Error('HTTP ' + r.status);
        return r.json();
      });
  }

  function item(list, time, title, meta, done) {
    var li = document.createElement('li');
    if (done) li.className = 'task-done';
    var t = document.createElement('span');
    t.className = 'time';
    t.textContent = time || '—';
    var body = document.createElement('span');
    body.className = 'task-title';
    body.textContent = title;
    li.appendChild(t);
    li.appendChild(body);
    if (meta) {
      var m = document.createElement('span');
      m.className = 'meta';
      m.textContent = meta;
      li.appendChild(m);
    }
    list.appendChild(li);
  }

  function loadTasks() {
    var today = dayText(new Date());
    return api('/api/tasks').then(function (answer) {
      var tasks = (answer && Array.isArray(answer.tasks) ? answer.tasks : []).filter(function (t) {
        return t && typeof t === 'object' && isScheduledOn(t, today);
      });
      tasks.sort(function (a, b) { return (timeOf(a) || '99:99').localeCompare(timeOf(b) || '99:99'); });
      var list = $('task-list');
      list.textContent = '';
      tasks.forEach(function (t) {
        var closed = t.status === 'done' || t.status === 'cancelled';
        var minutes = field(t, 'durationMin', 'duration');
        item(list, timeOf(t), String(t.title || 'Untitled task'), (typeof minutes === 'number' ? minutes : 30) + ' min', closed);
      });
      $('task-count').textContent = tasks.length + (tasks.length === 1 ? ' task' : ' tasks');
      $('task-count').hidden = false;
      $('task-empty').hidden = tasks.length > 0;
      $('task-error').hidden = true;
    }).catch(function () {
      $('task-error').hidden = false;
      $('task-count').hidden = true;
    });
  }

  function loadEvents() {
    var now = new Date();
    var until = new Date(now.getTime() + 7 * 24 * 3600 * 1000);
    var query = '?from=' + encodeURIComponent(now.toISOString()) + '&to=' + encodeURIComponent(until.toISOString());
    return api('/api/gcal/events' + query).then(function (answer) {
      var events = (answer && Array.isArray(answer.events) ? answer.events : []).filter(function (e) {
        return e && typeof e.start_datetime === 'string' && new Date(e.start_datetime).getTime() >= now.getTime() - 3600 * 1000;
      });
      events.sort(function (a, b) { return new Date(a.start_datetime) - new Date(b.start_datetime); });
      [['event-list', 'event-empty', 5], ['upcoming-list', 'upcoming-empty', 50]].forEach(function (target) {
        var list = $(target[0]);
        list.textContent = '';
        events.slice(0, target[2]).forEach(function (e) {
          var start = new Date(e.start_datetime);
          var day = dayText(start) === dayText(now) ? 'Today' :
            start.toLocaleDateString(root.lang || 'en', { weekday: 'short', day: 'numeric', month: 'short' });
          item(list, pad(start.getHours()) + ':' + pad(start.getMinutes()), String(e.title || 'Event'), day, false);
        });
        $(target[1]).hidden = events.length > 0;
      });
    }).catch(function () {
      $('event-empty').hidden = false;
      $('upcoming-empty').hidden = false;
    });
  }

  function switchView(view) {
    if (!session) view = 'signed-out';
    if (VIEWS.indexOf(view) < 0) view = 'today';
    VIEWS.forEach(function (v) { $('view-' + v).hidden = v !== view; });
    Array.prototype.forEach.call(document.querySelectorAll('.nav-item'), function (b) {
      b.classList.toggle('active', b.getAttribute('data-view') === view);
    });
  }

  function openSettingsPage(page) {
    window.__varnoSettingsOpened.push(String(page));
    var name = SETTINGS_PAGES.hasOwnProperty(page) ? page : 'general';
    switchView('settings');
    $('settings-page').setAttribute('data-page', name);
    $('settings-title').textContent = SETTINGS_PAGES[name];
    $('settings-note').textContent = name === 'general' ? '' : SETTINGS_PAGES[name] + ' settings are managed on varno.app.';
    Array.prototype.forEach.call(document.querySelectorAll('#settings-nav button'), function (b) {
      b.classList.toggle('active', b.getAttribute('data-page') === name);
    });
  }

  function applyTheme(theme) {
    try { localStorage.setItem('varno_theme', theme); } catch (e) {}
    root.setAttribute('data-theme', theme);
  }

  function markTheme() {
    var theme = root.getAttribute('data-theme') || 'classic';
    Array.prototype.forEach.call(document.querySelectorAll('[data-theme-choice]'), function (b) {
      b.classList.toggle('active', b.getAttribute('data-theme-choice') === theme);
    });
  }

  function signOut() {
    if (window.VarnoShell && typeof window.VarnoShell.postMessage === 'function') {
      window.VarnoShell.postMessage('logout');
      return;
    }
    try { localStorage.clear(); sessionStorage.clear(); } catch (e) {}
    location.href = '/';
  }

  window.__varnoResyncCount = 0;
  window.__varnoSettingsOpened = [];
  window.App = {
    openSettingsPage: openSettingsPage,
    switchView: switchView,
    _nativeShellResyncOnResume: function () {
      window.__varnoResyncCount += 1;
      if (session) { loadTasks(); loadEvents(); }
    }
  };

  // Wiring.
  Array.prototype.forEach.call(document.querySelectorAll('.nav-item'), function (b) {
    b.addEventListener('click', function () {
      var view = b.getAttribute('data-view');
      if (view === 'settings') openSettingsPage('general'); else switchView(view);
    });
  });
  Array.prototype.forEach.call(document.querySelectorAll('#settings-nav button'), function (b) {
    b.addEventListener('click', function () { openSettingsPage(b.getAttribute('data-page')); });
  });
  Array.prototype.forEach.call(document.querySelectorAll('[data-theme-choice]'), function (b) {
    b.addEventListener('click', function () { applyTheme(b.getAttribute('data-theme-choice')); });
  });
  new MutationObserver(markTheme).observe(root, { attributes: true, attributeFilter: ['data-theme'] });
  markTheme();
  $('sidebar-toggle').addEventListener('click', function () {
    var mini = $('sidebar').classList.toggle('sidebar--mini');
    $('sidebar-toggle').title = mini ? 'Expand the sidebar' : 'Collapse the sidebar';
  });
  $('sign-out').addEventListener('click', signOut);
  $('onboarding-done').addEventListener('click', function () { switchView('today'); });

  // The language the client chose, also when it is set after this script ran.
  try {
    var lang = localStorage.getItem('qv_lang');
    if (lang) root.setAttribute('lang', lang);
  } catch (e) {}

  var onboarding = /^\/app\/onboarding\/?$/.test(location.pathname);
  var fresh = false;
  try { fresh = sessionStorage.getItem('qv_fresh_signup') === '1'; } catch (e) {}
  $('fresh-signup').hidden = !fresh;

  if (!session) {
    switchView('signed-out');
    return;
  }
  var user = session.user && typeof session.user === 'object' ? session.user : {};
  var name = String(user.username || user.email || 'Varno user');
  $('user-name').textContent = name;
  $('user-initial').textContent = name.charAt(0);
  $('today-date').textContent = new Date().toLocaleDateString(root.lang || 'en', { weekday: 'long', day: 'numeric', month: 'long' });
  $('greeting').textContent = 'Hello, ' + name;
  switchView(onboarding ? 'onboarding' : 'today');
  loadTasks();
  loadEvents();
})();
