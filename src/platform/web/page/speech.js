// Words said aloud on request, through the browser's speech synthesis, in an English voice
// where the system has one. Where the browser has no speech synthesis, or no voice at all,
// nothing is said and nothing else changes.
'use strict';

window.talmiroSpeech = (function () {
  let voice = null;

  function englishVoice() {
    const voices = window.speechSynthesis.getVoices() || [];
    const english = voices.filter((v) => /^en([-_]|$)/i.test(v.lang || ''));
    return english.find((v) => v.default) || english.find((v) => v.localService) ||
           english[0] || null;
  }

  function speak(text) {
    if (!text || !('speechSynthesis' in window) || !window.SpeechSynthesisUtterance) return;
    try {
      const synthesis = window.speechSynthesis;
      // The voices come in some time after the page loads.
      if (!voice) voice = englishVoice();
      // A second press says it again from the start, rather than queueing it.
      synthesis.cancel();
      const utterance = new SpeechSynthesisUtterance(text);
      utterance.lang = voice ? voice.lang : 'en';
      if (voice) utterance.voice = voice;
      synthesis.speak(utterance);
    } catch (e) {
      // A browser whose speech fails says nothing; the lesson goes on.
    }
  }

  return { speak };
})();
